/*
 * Shows message, question and text boxes, or in test mode stands in for them without a window.
 * Each entry point first looks at g_testMode; when it is on, record() stores the request and tells
 * the observer, and the answer then comes from a queue or a default. With g_holdAsked set,
 * information(), inform() and ask() put a callback into g_held instead, and answerHeld() runs
 * these oldest first. The state is shared by the whole process, so it carries over from one test
 * to the next unless it is reset.
 */
#include "kit/MessageBoxes.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>

namespace {

struct TextAnswer
{
    QString text;
    bool accepted;
};

bool g_testMode = false;
QList<MessageBoxes::Request> g_shown;
QQueue<bool> g_questionAnswers;
QQueue<TextAnswer> g_textAnswers;
std::function<void(const MessageBoxes::Request&)> g_observer;
bool g_holdAsked = false;
// What to run when a held request is answered; information() and inform() ignore the yes or no
// they are given.
QQueue<std::function<void(bool)>> g_held;

// The request is in the list before the observer runs, so an observer that reads shown() finds it
// there. It is not yet in g_held, so answerHeld() called from the observer cannot reach it.
void record(MessageBoxes::Kind kind, const QString& title, const QString& text)
{
    const MessageBoxes::Request request{kind, title, text};
    g_shown.append(request);
    if (g_observer)
        g_observer(request);
}

} // namespace

namespace {

void styleInformation(QMessageBox& box, const QString& title, const QString& text)
{
    box.setWindowTitle(title);
    box.setStyleSheet(QStringLiteral("background-color:white"));
    box.setText(text);
    box.addButton(QStringLiteral("确定"), QMessageBox::ActionRole);
}

} // namespace

int MessageBoxes::information(const QString& title, const QString& text, QWidget* parent)
{
    if (g_testMode) {
        record(Kind::Information, title, text);
        if (g_holdAsked) {
            // Held as the real box holds its caller: in an event loop of its own until answered.
            QEventLoop loop;
            // Capturing the local loop by reference works because this function cannot return
            // before the loop quits, and answerHeld() has taken the entry off the queue by then.
            g_held.enqueue([&loop](bool) { loop.quit(); });
            loop.exec();
        }
        return 0;
    }
    QMessageBox box(parent);
    styleInformation(box, title, text);
    return box.exec();
}

void MessageBoxes::inform(const QString& title, const QString& text, QWidget* parent)
{
    if (g_testMode) {
        record(Kind::Information, title, text);
        // Nobody waits for an answer here; the empty callback just makes the box count as open for
        // hasHeld().
        if (g_holdAsked)
            g_held.enqueue([](bool) {});
        return;
    }
    // On the heap because the box outlives this call; WA_DeleteOnClose frees it once the user
    // closes it.
    auto* box = new QMessageBox(parent);
    styleInformation(*box, title, text);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

bool MessageBoxes::question(const QString& title, const QString& text, QWidget* parent)
{
    if (g_testMode) {
        record(Kind::Question, title, text);
        // Takes from the same queue as ask(), so answers must be queued in the order the questions
        // come. The hold flag has no effect here.
        return g_questionAnswers.isEmpty() ? true : g_questionAnswers.dequeue();
    }
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void MessageBoxes::ask(const QString& title, const QString& text, QWidget* parent, std::function<void(bool)> answered)
{
    if (g_testMode) {
        record(Kind::Question, title, text);
        if (g_holdAsked) {
            g_held.enqueue(std::move(answered));
            return;
        }
        // Without a hold the callback runs inside ask(), before it returns, while the real box
        // calls it later. Callers must cope with both, and must pass a callable function, as it is
        // not checked for being empty.
        answered(g_questionAnswers.isEmpty() ? true : g_questionAnswers.dequeue());
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished() also comes when the box is closed without a click on Yes, and that counts as No.
    QObject::connect(box, &QMessageBox::finished, box,
        [box, answered = std::move(answered)] { answered(box->clickedButton() == box->button(QMessageBox::Yes)); });
    // Shown, not executed: no event loop of its own holds up the callers below.
    box->show();
}

bool MessageBoxes::textInput(
    QWidget* parent, const QString& title, const QString& label, QString* answer, int maxLength)
{
    if (g_testMode) {
        record(Kind::TextInput, title, label);
        // Unlike a question, a text input with no queued answer counts as cancelled. On cancel
        // *answer keeps its old value, in test mode and with the real dialog alike.
        if (g_textAnswers.isEmpty())
            return false;
        const TextAnswer queued = g_textAnswers.dequeue();
        if (queued.accepted && answer)
            *answer = queued.text;
        return queued.accepted;
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    // QInputDialog offers no length limit of its own, so it is set on the line edit inside.
    if (auto* line = dialog.findChild<QLineEdit*>())
        line->setMaxLength(maxLength);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok && answer)
        *answer = dialog.textValue();
    return ok;
}

void MessageBoxes::setHoldAsked(bool hold)
{
    // Turning the hold off does not release requests already held; they still need answerHeld().
    g_holdAsked = hold;
}

bool MessageBoxes::hasHeld()
{
    return !g_held.isEmpty();
}

bool MessageBoxes::answerHeld(bool yes)
{
    if (g_held.isEmpty())
        return false;
    // Taken off the queue before it runs, so a callback that asks the next question leaves that
    // one waiting for the next call.
    const std::function<void(bool)> answered = g_held.dequeue();
    answered(yes);
    return true;
}

void MessageBoxes::setTestMode(bool on)
{
    g_testMode = on;
}

bool MessageBoxes::testMode()
{
    return g_testMode;
}

QList<MessageBoxes::Request> MessageBoxes::shown()
{
    return g_shown;
}

void MessageBoxes::clearShown()
{
    // Resets the record and both answer queues. The observer, the hold flag, the held requests and
    // test mode itself stay as they are.
    g_shown.clear();
    g_questionAnswers.clear();
    g_textAnswers.clear();
}

void MessageBoxes::queueQuestionAnswer(bool yes)
{
    g_questionAnswers.enqueue(yes);
}

void MessageBoxes::queueTextAnswer(const QString& text, bool accepted)
{
    g_textAnswers.enqueue(TextAnswer{text, accepted});
}

void MessageBoxes::setObserver(std::function<void(const Request&)> observer)
{
    g_observer = std::move(observer);
}
