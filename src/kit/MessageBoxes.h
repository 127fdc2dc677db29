#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// Every modal box of the program goes through here, so tests can see and answer each one.
// In test mode no box is shown: each request is recorded and answered at once.
class MessageBoxes
{
public:
    enum class Kind { Information, Question, TextInput };

    struct Request
    {
        Kind kind;
        QString title;
        QString text;
    };

    // The kit's message box: title, rich text, one "确定" button, white background.
    static int information(const QString& title, const QString& text, QWidget* parent);
    // The same box without a nested wait: modal to the user, but whatever waits below the caller (a
    // grab run) goes on while it is open.
    static void inform(const QString& title, const QString& text, QWidget* parent);
    // A standard Yes/No question, Yes the default. True on Yes.
    static bool question(const QString& title, const QString& text, QWidget* parent);
    // The same question without a nested wait: `answered` gets true on Yes once the user has chosen,
    // and whatever waits below the caller (a grab run) goes on meanwhile.
    static void ask(const QString& title, const QString& text, QWidget* parent, std::function<void(bool)> answered);
    // A one-line text input. Returns false when cancelled.
    // `maxLength`: the most characters the field takes (a longer paste is cut there).
    static bool textInput(
        QWidget* parent, const QString& title, const QString& label, QString* answer, int maxLength = 32767);

    // Test hooks.
    static void setTestMode(bool on);
    static bool testMode();
    static QList<Request> shown();
    static void clearShown();
    // Answers used in test mode, taken in order; when empty, questions answer Yes and text inputs cancel.
    static void queueQuestionAnswer(bool yes);
    static void queueTextAnswer(const QString& text, bool accepted = true);
    // Called for every request in test mode, before it is answered (runs inside the caller's wait).
    static void setObserver(std::function<void(const Request&)> observer);
    // In test mode, questions asked through ask() and boxes of inform() stay open until answerHeld()
    // (otherwise they are answered at once); information() then waits in an event loop of its own
    // until answered, as the real box does.
    static void setHoldAsked(bool hold);
    static bool hasHeld();
    // Answers the oldest held question; false when none is held.
    static bool answerHeld(bool yes);
};
