#include "support/ChildProgram.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// The real program as a child process on a real X server, driven by xdotool: the close image
// button ends it with -1 (255), Escape on the main window with 0.
class TestMainWindowProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<XServer> m_x;

    QString xdotool(const QStringList& args) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x->display());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdotool"), args);
        process.waitForFinished(15000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<QProcess> startProgram(const ChildProgram& child,
                                           ChildProgram::Build build = ChildProgram::Build::Test) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_x->programEnvironment(child.environment()));
        process->setWorkingDirectory(child.appFolder());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(child.programPath(build), QStringList());
        return process;
    }

    // The main window's id once it is mapped at its width of 1060; empty when it never shows.
    // (Its height follows the pages' minimum sizes, so only the width is checked.)
    QString waitForMainWindow(QProcess* program) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 90000 && program->state() == QProcess::Running) {
            const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), QStringLiteral("Korvel")});
            for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), id});
                if (geometry.contains(QStringLiteral("Geometry: 1060x")))
                    return id;
            }
            QTest::qWait(200);
        }
        return QString();
    }

    // Starts the program from the child's folder and waits for its main window.
    std::unique_ptr<QProcess> startAndWaitForWindow(const ChildProgram& child, QString* window) const
    {
        auto program = startProgram(child);
        if (program->waitForStarted(10000))
            *window = waitForMainWindow(program.get());
        return program;
    }

    // Left-clicks at a point of the window (window coordinates).
    void clickAt(const QString& window, const QPoint& at) const
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The close image button: 28 x 20 at the top right, 5 pixels from the edge.
    static QPoint closeButtonCentre() { return QPoint(1060 - 5 - 14, 10); }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "Xvfb is needed (install-deps)");
        QVERIFY2(
            !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is needed (install-deps)");
        m_x = std::make_unique<XServer>();
        QVERIFY(m_x->start());
    }

    void cleanupTestCase() { m_x.reset(); }

    void closeButtonEndsWithMinusOne()
    {
        ChildProgram child;
        QVERIFY(child.isReady());
        QString window;
        auto program = startAndWaitForWindow(child, &window);
        QVERIFY2(!window.isEmpty(), "the main window did not show");

        // Pressed on the close button, released elsewhere: nothing happens.
        const QPoint close = closeButtonCentre();
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(close.x()),
            QString::number(close.y()), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
            QStringLiteral("--window"), window, QStringLiteral("600"), QStringLiteral("300"), QStringLiteral("mouseup"),
            QStringLiteral("1")});
        QVERIFY(!program->waitForFinished(2000));
        QCOMPARE(program->state(), QProcess::Running);

        clickAt(window, close);
        QVERIFY(program->waitForFinished(20000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 255); // -1
        QVERIFY(child.messages().isEmpty());
    }

    void escapeEndsWithZero()
    {
        ChildProgram child;
        QVERIFY(child.isReady());
        QString window;
        auto program = startAndWaitForWindow(child, &window);
        QVERIFY2(!window.isEmpty(), "the main window did not show");

        // No window manager runs: give the window the input focus, then press Escape.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(program->waitForFinished(20000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        QVERIFY(child.messages().isEmpty());
    }

    // The shipped program has no message-box switch: with KORVEL_MESSAGE_LOG set it still shows its
    // box (here: the configuration file is missing) and waits for the user.
    void shippedProgramIgnoresTheMessageLogSwitch()
    {
        ChildProgram child;
        QVERIFY(child.isReady());
        QVERIFY(QFile::remove(child.appFolder() + QStringLiteral("/tarvon.xdv")));
        QVERIFY(child.environment().contains(QStringLiteral("KORVEL_MESSAGE_LOG")));
        auto program = startProgram(child, ChildProgram::Build::Shipped);
        QVERIFY(program->waitForStarted(10000));

        QString box;
        QElapsedTimer timer;
        timer.start();
        while (box.isEmpty() && timer.elapsed() < 60000 && program->state() == QProcess::Running) {
            box = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^提示$")})
                      .section(QLatin1Char('\n'), 0, 0);
            if (box.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(!box.isEmpty(), "the shipped program showed no message box");
        QCOMPARE(program->state(), QProcess::Running);
        QVERIFY(!QFile::exists(child.messageLogPath()));

        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(program->waitForFinished(20000));
        QCOMPARE(program->exitCode(), 255); // -1 after the box
        QVERIFY(!QFile::exists(child.messageLogPath()));
    }
};

QTEST_GUILESS_MAIN(TestMainWindowProcess)
#include "test_main_window_process.moc"
