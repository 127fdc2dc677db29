// A kept login seen by the real program at its next start (a child process on the same folders):
// logged in without a login request while the profile is kept, nothing to restore once it is forgotten.

#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "browser/BrowserTestSupport.h"
#include "config/ConfigFile.h"
#include "config/ConfigValues.h"
#include "kit/AppPaths.h"
#include "kit/MessageBoxes.h"
#include "support/ChildProgram.h"
#include "support/DemoSiteFixture.h"
#include "ui/CLoginWeb.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TestKeptLoginProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isRunning());
        QVERIFY(m_child.isReady());
        QVERIFY(m_app.isValid());
        AppPaths::setAppFolderForTests(m_app.path());
        MessageBoxes::setTestMode(true);
        // The child's per-user data folder, as the program finds it.
        // (the program makes sure it exists at start).
        const QString data = m_child.environment().value(QStringLiteral("XDG_DATA_HOME"));
        QVERIFY(QDir().mkpath(data));
        AppPaths::setAppDataBaseForTests(data);
        m_child.writeConfig(QStringLiteral("[weburl]\nloginurl=%1\nallgoodsurl=%2\n[main]\nwaitsec=0\n")
                                .arg(m_site->loginUrl(), m_site->listUrl())
                                .toUtf8());
        QFile debugSwitch(m_child.appFolder() + QStringLiteral("/debug"));
        QVERIFY(debugSwitch.open(QIODevice::WriteOnly));
    }

    void cleanupTestCase() { AppPaths::setAppDataBaseForTests(QString()); }

    void restartKeepsTheLoginUntilLogout()
    {
        // Logged in here through the panel on the child's folders, then every browser goes.
        {
            ConfigDefaults::reset();
            G_LOGIN_URL = m_site->loginUrl();
            CLoginWeb panel;
            panel.findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(QStringLiteral("demo"));
            panel.findChild<QLineEdit*>(QStringLiteral("passwdEdit"))->setText(QStringLiteral("demo123"));
            panel.findChild<QPushButton*>()->click();
            QTRY_VERIFY_WITH_TIMEOUT(G_LOGGED_IN, 30000);
        }
        WebBrowserClick::destroyAll();
        G_LOGIN_BROWSERS.clear();
        QCOMPARE(QFile::permissions(LoginProfiles::accountFolder(QStringLiteral("demo"))) & 0x7077,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        m_site.resetRecords();
        QVERIFY(startAndWaitFor(QStringLiteral("keptlogin_valid")));
        QCOMPARE(m_site->requestCount(QStringLiteral("/login")), 0);
        QVERIFY(m_site->requestCount(QStringLiteral("/")) >= 1);

        // Logged out (the panel's 退出登录 forgets the profile): the next start has nothing to restore.
        LoginProfiles::forget(QStringLiteral("demo"));
        m_site.resetRecords();
        QVERIFY(startAndWaitFor(QStringLiteral("keptlogin_none")));
        QCOMPARE(m_site->requestCount(QStringLiteral("/")), 0);
        QVERIFY(!logText().contains(QStringLiteral("keptlogin_check")));
    }

private:
    // The child's diagnostic log, all of it.
    QString logText() const
    {
        QString text;
        const QDir folder(m_child.appFolder());
        for (const QString& name : folder.entryList({QStringLiteral("korvel*.log")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromLocal8Bit(file.readAll());
        }
        return text;
    }

    // Starts a fresh log and a fresh child, waits for `line` in its log and ends the child abruptly.
    bool startAndWaitFor(const QString& line)
    {
        const QDir folder(m_child.appFolder());
        for (const QString& name : folder.entryList({QStringLiteral("korvel*.log")}, QDir::Files))
            QFile::remove(folder.filePath(name));
        std::unique_ptr<QProcess> process = m_child.start();
        if (!process->waitForStarted(30000))
            return false;
        QElapsedTimer clock;
        clock.start();
        bool seen = false;
        while (!seen && clock.elapsed() < 90000 && process->state() == QProcess::Running) {
            QTest::qWait(100);
            seen = logText().contains(line);
        }
        if (!seen)
            qWarning().noquote() << "child log:" << logText().right(3000);
        process->kill();
        process->waitForFinished(30000);
        return seen;
    }

    DemoSiteFixture m_site;
    ChildProgram m_child;
    QTemporaryDir m_app;
};

KORVEL_WEB_TEST_MAIN(TestKeptLoginProcess)
#include "test_kept_login_process.moc"
