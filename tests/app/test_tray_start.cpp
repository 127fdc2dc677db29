#include "support/ChildProgram.h"
#include "support/TrayHost.h"
#include "support/XServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// The real program on a real X server with a tray: started by the desktop (`--tray`) it shows only
// its tray icon, and a later start brings the hidden window back instead of leaving silently.
// Without a tray, `--tray` starts it minimised.
class TestTrayStart : public QObject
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

    // The main window (mapped, 1060 wide) while the program runs; empty when it does not show within
    // the time.
    QString mainWindow(const QProcess& program, int withinMs) const
    {
        QElapsedTimer timer;
        timer.start();
        do {
            const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), QStringLiteral("Korvel")});
            for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (xdotool({QStringLiteral("getwindowgeometry"), id}).contains(QStringLiteral("Geometry: 1060x")))
                    return id;
            }
            QTest::qWait(200);
        } while (timer.elapsed() < withinMs && program.state() == QProcess::Running);
        return QString();
    }

    std::unique_ptr<QProcess> start(const ChildProgram& child, const QStringList& arguments) const
    {
        return child.start(
            ChildProgram::Build::Test, QString(), m_x->programEnvironment(child.environment()), arguments);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "Xvfb is needed (install-deps)");
        QVERIFY2(
            !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is needed (install-deps)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty(), "xprop is needed (install-deps)");
        m_x = std::make_unique<XServer>();
        QVERIFY(m_x->start());
    }

    void cleanupTestCase() { m_x.reset(); }

    void startedHiddenAndShownByTheNextStart()
    {
        TrayHost tray;
        QVERIFY(tray.start(m_x->display()));
        ChildProgram child;
        QVERIFY(child.isReady());

        auto first = start(child, {QStringLiteral("--tray")});
        QVERIFY(first->waitForStarted(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(!tray.dockedIcons().isEmpty() || first->state() != QProcess::Running,
            "no tray icon asked to be docked", 90000);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(tray.dockedIcons().size(), 1);
        // The window would be mapped right after the icon; it stays hidden.
        QVERIFY(mainWindow(*first, 3000).isEmpty());

        // Another start by the desktop leaves the running copy as it is.
        auto byDesktop = start(child, {QStringLiteral("--tray")});
        QVERIFY(byDesktop->waitForFinished(30000));
        QCOMPARE(byDesktop->exitStatus(), QProcess::NormalExit);
        QCOMPARE(byDesktop->exitCode(), 0);
        QVERIFY(mainWindow(*first, 2000).isEmpty());

        // A start by the user brings the hidden window back and leaves.
        auto byUser = start(child, {});
        QVERIFY(byUser->waitForFinished(30000));
        QCOMPARE(byUser->exitStatus(), QProcess::NormalExit);
        QCOMPARE(byUser->exitCode(), 0);
        QVERIFY2(!mainWindow(*first, 30000).isEmpty(), "the hidden window was not shown");
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(tray.dockedIcons().size(), 1);
        QCOMPARE(child.lockHolder(), first->processId());
        QVERIFY(child.messages().isEmpty());

        first->kill();
        first->waitForFinished(10000);
    }

    // Where the desktop has no tray, `--tray` starts minimised: the window asks the window manager
    // to map it minimised (ICCCM's initial state), which a start by the user does not.
    void withoutTrayStartsMinimised_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("--tray") << QStringList {QStringLiteral("--tray")} << true;
        QTest::newRow("by the user") << QStringList() << false;
    }

    void withoutTrayStartsMinimised()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, minimised);
        ChildProgram child;
        QVERIFY(child.isReady());
        auto program = start(child, arguments);
        QVERIFY(program->waitForStarted(10000));
        const QString window = mainWindow(*program, 90000);
        QVERIFY2(!window.isEmpty(), "the main window was not mapped");
        QProcess xprop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x->display());
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_HINTS")});
        QVERIFY(xprop.waitForFinished(15000));
        const QString hints = QString::fromUtf8(xprop.readAllStandardOutput());
        QVERIFY2(hints.startsWith(QStringLiteral("WM_HINTS(WM_HINTS):")), qPrintable(hints));
        QVERIFY2(hints.contains(QStringLiteral("Initial state is Iconic State.")) == minimised, qPrintable(hints));
        QCOMPARE(program->state(), QProcess::Running);
        program->kill();
        program->waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestTrayStart)
#include "test_tray_start.moc"
