#pragma once

// Shared by the tests that run the real web engine: a main that prepares the engine, and a
// recorder of the program's diagnostic lines.

#include "browser/BrowserControl.h"
#include "browser/EventWait.h"
#include "browser/WebBrowserClick.h"
#include "kit/Platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QtTest>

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

#define KORVEL_WEB_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        Platform::prepareProcess();                                                                        \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                        \
        QApplication app(argc, argv);                                                                      \
        int result = 0;                                                                                    \
        {                                                                                                  \
            TestObject test;                                                                               \
            result = QTest::qExec(&test, argc, argv);                                                      \
        }                                                                                                  \
        qInstallMessageHandler(nullptr); /* the runner's handler is done with */                           \
        WebBrowserClick::destroyAll();                                                                     \
        return result;                                                                                     \
    }
