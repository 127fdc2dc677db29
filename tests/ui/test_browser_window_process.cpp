// The browser window of "显示申请画面" on a real X server (Xvfb): the program runs as a child (this very
// executable, copied into a private program folder, which clicks the login button once its window
// shows); the test looks at the windows with xdotool and ends the program with Escape.

#include "support/ChildProgram.h"
#include "support/DemoSiteFixture.h"
#include "support/XServer.h"

#include "app/Startup.h"
#include "config/ConfigFile.h"
#include "ui/CLoginWeb.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Its presence alone makes main() take the child side; the value is not looked at.
const char* const kChildSwitch = "KORVEL_TEST_CLICK_LOGIN";

// Child side: presses the login panel's button once the main window shows (posted from the
// application's constructor, run by its event loop).
void clickLoginWhenShown()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            auto* timer = new QTimer(QCoreApplication::instance());
            QObject::connect(timer, &QTimer::timeout, timer, [timer] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    // Hidden windows are passed over, and the timer tries again 200 ms later until
                    // a visible one holds the panel.
                    const auto* panel = top->isVisible() ? top->findChild<CLoginWeb*>() : nullptr;
                    if (!panel)
                        continue;
                    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
                        if (button->text() == QStringLiteral("登录")) {
                            // Stopped before the click: should the click run an event loop of its
                            // own, another tick would press the button again. deleteLater() is
                            // needed because this is the timer's own slot.
                            timer->stop();
                            timer->deleteLater();
                            button->click();
                            return;
                        }
                    }
                }
            });
            timer->start(200);
        },
        Qt::QueuedConnection);
}

} // namespace

// Runs the real program in a second process against a demo site and a private X server, and judges
// it from outside: by its windows, the login posts the site received, the lock and the exit code.
// initTestCase() must have made m_x before xdotool() or waitForWindow() is used, since both need
// its display.
class TestBrowserWindowProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<XServer> m_x;
    DemoSiteFixture m_site;

    // Empty output stands for a failed start and for no match alike, so callers can only tell
    // whether something was found. DISPLAY is replaced so that the tool acts on the private
    // server, not on the desktop the test was started from.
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

    // Visible windows of the child whose geometry line contains `geometry` (any when empty).
    QString waitForWindow(QProcess* program, const QStringList& search, const QString& geometry) const
    {
        QElapsedTimer timer;
        timer.start();
        // A child that ends early stops the wait at once instead of using up the two minutes.
        while (timer.elapsed() < 120000 && program->state() == QProcess::Running) {
            const QString found
                = xdotool(QStringList {QStringLiteral("search"), QStringLiteral("--onlyvisible")} + search);
            for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // Tells apart the windows of one process: "Geometry: 1060x" accepts a width of
                // 1060 with any height.
                if (geometry.isEmpty() || xdotool({QStringLiteral("getwindowgeometry"), id}).contains(geometry))
                    return id;
            }
            QTest::qWait(250);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "Xvfb is needed (install-deps)");
        QVERIFY2(
            !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is needed (install-deps)");
        QVERIFY(m_site.isRunning());
        m_x = std::make_unique<XServer>();
        QVERIFY(m_x->start());
    }

    void cleanupTestCase() { m_x.reset(); }

    void shownBrowserWindowAndEscape()
    {
        ChildProgram child;
        QVERIFY(child.isReady());
        const QString program = child.appFolder() + QStringLiteral("/click-login");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        // The four-argument arg() fills %1 to %4 in one pass, so a percent sign inside an address
        // is not taken for a placeholder.
        const QString config
            = QStringLiteral("[weburl]\nloginurl=%1\nallgoodsurl=%2\n[main]\nwaitsec=0\nautologin=1\n"
                             "lguser=%3\nlgpasswd=%4\n[show]\nshenqing=1\n")
                  .arg(m_site->loginUrl(), m_site->listUrl(), ConfigFile::encodeBase64(QStringLiteral("demo")),
                      ConfigFile::encodeBase64(QStringLiteral("demo123")));
        child.writeConfig(config.toUtf8());

        QProcess process;
        QProcessEnvironment env = m_x->programEnvironment(child.environment());
        env.insert(QString::fromLatin1(kChildSwitch), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(child.appFolder());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, QStringList());
        QVERIFY(process.waitForStarted(10000));

        // The browser window is mapped (visible on the X server) during the login.
        const QString browser
            = waitForWindow(&process, {QStringLiteral("--name"), QStringLiteral("软件后台申请画面")}, QString());
        QVERIFY2(!browser.isEmpty(), "the browser window was never mapped");
        // The window can be mapped before the login is posted, hence the wait of up to a minute.
        QTRY_COMPARE_WITH_TIMEOUT(m_site->loginPosts(), QStringList {QStringLiteral("demo")}, 60000);
        QVERIFY(child.lockHolder() > 0);

        // Escape on the main window ends the program although the browser window is shown.
        const QString main = waitForWindow(&process, {QStringLiteral("--pid"), QString::number(process.processId())},
            QStringLiteral("Geometry: 1060x"));
        QVERIFY2(!main.isEmpty(), "the main window did not show");
        // Checked again right before the key, since Escape has to end the program with this window
        // still open.
        QVERIFY(!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("软件后台申请画面")})
                     .isEmpty());
        // The key goes to whichever window has the focus, and no window manager runs here to give
        // it, so it is set first; --sync waits until it has arrived.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(process.waitForFinished(60000));
        // A crash is ruled out first, because the exit code means nothing after one.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(child.lockHolder(), 0);
        QVERIFY(child.messages().isEmpty());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildSwitch)) {
        // Registered before runKorvel() creates the application, whose constructor runs it.
        qAddPreRoutine(clickLoginWhenShown);
        return runKorvel(argc, argv);
    }
    // The test side opens no window, so it needs no display of its own.
    QCoreApplication app(argc, argv);
    TestBrowserWindowProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_browser_window_process.moc"
