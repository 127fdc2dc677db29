#pragma once

// Shared by the tests that run the real web engine: a main that prepares the engine, and a
// recorder of the program's diagnostic lines.

#include "browser/BrowserControl.h"
#include "browser/WebBrowserClick.h"
#include "kit/Platform.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

// Records every debug line (as the message text qDebug produced) while it exists. Create it inside
// the test (initTestCase): the test runner installs its own handler when it starts.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }

    static QStringList lines()
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }
    static void clear()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }
    // Lines from the last one that starts with `marker` on (empty when there is none).
    static QStringList from(const QString& marker)
    {
        const QStringList all = lines();
        for (int i = all.size() - 1; i >= 0; --i) {
            if (all.at(i).startsWith(marker))
                return all.mid(i);
        }
        return {};
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtDebugMsg) {
            QMutexLocker lock(&s_mutex);
            s_lines.append(message);
        }
        if (type != QtDebugMsg && s_previous)
            s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// Loads `url` in a control and waits (at most 15 s) until the page is complete.
inline bool loadPage(BrowserControl& browser, const QString& url)
{
    browser.navigate(url);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        if (browser.readyState() == BrowserControl::kComplete)
            return true;
        EventWait::sleep(20);
    }
    return false;
}

// The driver's operations are requests; these wait (at most `ms`) for their answer, as a test that
// goes on with it must. They wait in an event loop of their own: QTest::qWait sleeps between its
// rounds, and the web engine's work on this thread then comes only between the sleeps.

// Runs an event loop until `done` holds (asked after each of the sender's signals) or `ms` passed.
template <typename Sender, typename... Wakes>
bool waitForSignals(const Sender* sender, const std::function<bool()>& done, int ms, Wakes... wakes)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto check = [&] {
        if (done())
            loop.quit();
    };
    (QObject::connect(sender, wakes, &loop, check), ...);
    bound.start(ms);
    loop.exec();
    return done();
}

// Logs in; true when sigLoginSucess() came.
inline bool loginAndWait(WebBrowserClick& driver, const QString& account, const QString& password, int ms = 60000)
{
    QSignalSpy success(&driver, &WebBrowserClick::sigLoginSucess);
    QSignalSpy failure(&driver, &WebBrowserClick::sigLoginFail);
    driver.login(account, password);
    waitForSignals(
        &driver, [&] { return success.size() + failure.size() > 0; }, ms, &WebBrowserClick::sigLoginSucess,
        &WebBrowserClick::sigLoginFail);
    return success.size() == 1;
}

// Applies; the outcome of applyFinished() (a default one when the apply was refused or never ended).
inline ApplyOutcome applyAndWait(WebBrowserClick& driver, const QString& url, int ms = 60000)
{
    QSignalSpy finished(&driver, &WebBrowserClick::applyFinished);
    if (!driver.clickApplyButton(url) || !finished.wait(ms))
        return ApplyOutcome();
    return finished.first().first().value<ApplyOutcome>();
}

// Applies as the synchronous apply did: whether the button was clicked; `caption` gets the button's
// caption when there was one.
inline bool clickAndWait(WebBrowserClick& driver, const QString& url, QString& caption, int ms = 60000)
{
    const ApplyOutcome outcome = applyAndWait(driver, url, ms);
    if (outcome.clicked || !outcome.caption.isEmpty())
        caption = outcome.caption;
    return outcome.clicked;
}

inline WebBrowserClick::SessionCheck checkAndWait(WebBrowserClick& driver, const QString& url, int ms = 60000)
{
    QSignalSpy checked(&driver, &WebBrowserClick::sessionChecked);
    driver.checkSession(url);
    if (!checked.wait(ms))
        return WebBrowserClick::SessionCheck::Unreachable;
    return checked.first().first().value<WebBrowserClick::SessionCheck>();
}

// The first scanned element whose class attribute is `className`.
inline WebElement elementWithClass(const QList<WebElement>& elements, const QString& className)
{
    for (const WebElement& element : elements) {
        if (element.className == className)
            return element;
    }
    return {};
}

// Rendered text of the first element of the current document with the class attribute `className`.
inline QString textOfClass(BrowserControl& browser, const QString& className)
{
    QList<WebElement> elements;
    if (!browser.readAllElements(&elements))
        return QStringLiteral("<no document>");
    QString text;
    if (!browser.elementText(elementWithClass(elements, className), &text))
        return QStringLiteral("<no element>");
    return text;
}

#define KORVEL_WEB_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        Platform::prepareProcess();                                                                                    \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                    \
        QApplication app(argc, argv);                                                                                  \
        int result = 0;                                                                                                \
        {                                                                                                              \
            TestObject test;                                                                                           \
            result = QTest::qExec(&test, argc, argv);                                                                  \
        }                                                                                                              \
        qInstallMessageHandler(nullptr); /* the runner's handler is done with */                                       \
        WebBrowserClick::destroyAll();                                                                                 \
        return result;                                                                                                 \
    }
