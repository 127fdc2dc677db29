// A login kept across restarts: the panel is built again on the same folders, as a restart would.

#include "accounts/AccountSession.h"
#include "accounts/KeptLogin.h"
#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "browser/BrowserTestSupport.h"
#include "browser/CookieFile.h"
#include "config/ConfigValues.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "support/DemoSiteFixture.h"
#include "ui/CLoginWeb.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kIdle = QStringLiteral("<font color='yellow'>状态:未登录</font>");
const QString kDone = QStringLiteral("<font color='yellow'>状态:已登录</font>");
const QString kPassword = QStringLiteral("Kept-pa55word");

struct Panel
{
    std::unique_ptr<CLoginWeb> widget = std::make_unique<CLoginWeb>();
    QLineEdit* account() const { return widget->findChild<QLineEdit*>("accountEdit"); }
    QLineEdit* passwd() const { return widget->findChild<QLineEdit*>("passwdEdit"); }
    QLabel* status() const { return widget->findChild<QLabel*>("statusLabel"); }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* button : widget->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};

// Every form in which a password could sit in a file.
QList<QByteArray> passwordForms(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray utf16;
    for (QChar c : password)
        utf16 += char(c.unicode() & 0xff), utf16 += char(c.unicode() >> 8);
    return {utf8, utf16, utf8.toBase64(), utf8.toBase64(QByteArray::Base64UrlEncoding), utf8.toHex(),
        QUrl::toPercentEncoding(password)};
}

// Files below `folder` that hold the password in any of its forms.
QStringList filesWithPassword(const QString& folder, const QString& password)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            // The engine writes through short-lived temporary files that are renamed at once.
            if (file.exists())
                found << it.filePath() + QStringLiteral(" (unreadable)");
            continue;
        }
        const QByteArray content = file.readAll();
        for (const QByteArray& form : passwordForms(password)) {
            if (content.contains(form))
                found << it.filePath();
        }
    }
    return found;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// The mode bits; Qt adds the "user" bits of the running user besides.
constexpr int kOwnerGroupOther = 0x7077;

} // namespace

class TestKeptLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        QVERIFY(m_site.isRunning());
        QVERIFY(m_app.isValid());
        AppPaths::setAppFolderForTests(m_app.path());
        MessageBoxes::setTestMode(true);
        new CommonKor(this);
        m_site->addAccount(QStringLiteral("kept"), kPassword);
    }

    void init()
    {
        m_dataDirs.push_back(std::make_unique<QTemporaryDir>());
        AppPaths::setAppDataBaseForTests(m_dataDirs.back()->path());
        ConfigDefaults::reset();
        G_LOGIN_URL = m_site->loginUrl();
        G_WAIT_SEC = 0;
        G_LOGIN_BROWSERS.clear();
        MessageBoxes::clearShown();
        LogCapture::clear();
        m_site.resetRecords();
    }

    // What a restart does to the browsers: every driver and the profiles they hold go.
    void cleanup() { WebBrowserClick::destroyAll(); }

    void cleanupTestCase()
    {
        AppPaths::setAppDataBaseForTests(QString());
        QTest::qWait(2000);
        m_dataDirs.clear();
    }

    void loginIsKeptUntilLogout()
    {
        {
            Panel panel;
            panel.account()->setText(QStringLiteral("kept"));
            panel.passwd()->setText(kPassword);
            panel.button(QStringLiteral("登录"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
        }
        // Kept on disk at once, owner-only, without the password.
        const QString folder = LoginProfiles::accountFolder(QStringLiteral("kept"));
        for (const QString& path : {LoginProfiles::rootFolder(), folder, folder + QStringLiteral("/web")})
            QCOMPARE(QFile::permissions(path) & kOwnerGroupOther, kOwnerOnly);
        const QList<QNetworkCookie> cookies = CookieFile::read(folder + QStringLiteral("/web/cookies"));
        QCOMPARE(cookies.size(), 1);
        QCOMPARE(cookies.first().name(), QByteArray("sid"));
        QCOMPARE(QFile::permissions(folder + QStringLiteral("/web/cookies")) & kOwnerGroupOther,
            QFile::ReadOwner | QFile::WriteOwner);
        WebBrowserClick::destroyAll();
        const QStringList leaks = filesWithPassword(LoginProfiles::rootFolder(), kPassword);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));

        // Restart: logged in without a login request, the account shown, the driver applies for it.
        m_site.resetRecords();
        {
            Panel panel;
            QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
            QCOMPARE(panel.account()->text(), QStringLiteral("kept"));
            QCOMPARE(panel.passwd()->text(), QString());
            QVERIFY(G_LOGGED_IN);
            QCOMPARE(G_LOGIN_BROWSERS.size(), 1);
            QCOMPARE(m_site->requestCount(QStringLiteral("/login")), 0);
            QCOMPARE(m_site->requestedPaths().value(0), QStringLiteral("/"));
            QString caption;
            QVERIFY(clickAndWait(*G_LOGIN_BROWSERS.first(), m_site->productUrl(11), caption));
            QVERIFY(!G_LOGIN_BROWSERS.first()->sessionLost());
            QTRY_COMPARE(m_site->clickCount(11, QStringLiteral("kept")), 1);

            panel.button(QStringLiteral("退出登录"))->click();
            QCOMPARE(panel.status()->text(), kIdle);
            QVERIFY(!G_LOGGED_IN);
            QVERIFY(G_LOGIN_BROWSERS.isEmpty());
            QVERIFY(!QFile::exists(folder + QStringLiteral("/profile.ini")));
            QVERIFY(!QFile::exists(folder + QStringLiteral("/web/cookies"))
                || CookieFile::read(folder + QStringLiteral("/web/cookies")).isEmpty());
        }
        // Even while a browser still uses the profile, the next start finds nothing to restore.
        WebBrowserClick::destroyAll();
        m_site.resetRecords();
        {
            Panel panel;
            QTest::qWait(300);
            QCOMPARE(panel.status()->text(), kIdle);
            QVERIFY(!G_LOGGED_IN);
            QCOMPARE(m_site->requestCount(QStringLiteral("/")), 0);
            QVERIFY(!QFile::exists(folder + QStringLiteral("/profile.ini")));
        }
    }

    // A kept login the site no longer knows, or a site that cannot be reached: logged out, no message.
    void keptLoginThatNoLongerHolds_data()
    {
        QTest::addColumn<bool>("siteEndsSessions");
        QTest::newRow("session ended on the site") << true;
        QTest::newRow("site unreachable") << false;
    }

    void keptLoginThatNoLongerHolds()
    {
        QFETCH(bool, siteEndsSessions);
        keepLogin(QStringLiteral("kept"), kPassword);
        if (siteEndsSessions)
            m_site->endAllSessions();
        else
            G_LOGIN_URL = QStringLiteral("http://127.0.0.1:1/login");
        LogCapture::clear();
        Panel panel;
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::lines().join('\n').contains("keptlogin_invalid"), 60000);
        QCOMPARE(panel.status()->text(), kIdle);
        QVERIFY(!G_LOGGED_IN);
        QVERIFY(G_LOGIN_BROWSERS.isEmpty());
        QVERIFY(MessageBoxes::shown().isEmpty());
        QVERIFY(LogCapture::lines().contains(siteEndsSessions ? QStringLiteral("keptlogin_invalid loggedout")
                                                              : QStringLiteral("keptlogin_invalid unreachable")));
    }

    // The saved account in the panel decides whose kept login is checked.
    void savedAccountChoosesTheKeptLogin()
    {
        m_site->addAccount(QStringLiteral("other"), QStringLiteral("other123"));
        keepLogin(QStringLiteral("kept"), kPassword);
        G_AUTO_LOGIN = 1;
        G_LOGIN_USER = QStringLiteral("other");
        G_LOGIN_PASSWD = QStringLiteral("other123");
        m_site.resetRecords();
        {
            Panel panel;
            QTest::qWait(300);
            QCOMPARE(panel.status()->text(), kIdle);
            QCOMPARE(m_site->requestCount(QStringLiteral("/")), 0);
        }
        G_LOGIN_USER = QStringLiteral("kept");
        G_LOGIN_PASSWD = kPassword;
        Panel panel;
        QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
        QCOMPARE(m_site->requestCount(QStringLiteral("/login")), 0);
    }

    // A folder that is not a usable kept login: the start goes on as if there were none.
    void badProfileFolders_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("removed");
        QTest::newRow("record unreadable") << "record-folder"
                                           << "record_unreadable" << true;
        QTest::newRow("record garbage") << "record-garbage"
                                        << "other_version_0" << true;
        QTest::newRow("other version") << "version-2"
                                       << "other_version_2" << true;
        QTest::newRow("record of another account") << "account-swapped"
                                                   << "record_corrupt" << true;
        QTest::newRow("record missing") << "record-missing"
                                        << "no_record" << true;
        QTest::newRow("not a folder") << "folder-is-file"
                                      << "not_a_folder" << false;
    }

    void badProfileFolders()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QFETCH(bool, removed);
        // Written by hand: no browser of this process has used the folder, so nothing writes into it.
        const QString folder = LoginProfiles::accountFolder(QStringLiteral("kept"));
        const QString record = folder + QStringLiteral("/profile.ini");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/web")));
        {
            QSettings settings(record, QSettings::IniFormat);
            settings.setValue("profile/version", 1);
            settings.setValue("profile/account", QByteArray("kept").toBase64());
            settings.setValue("profile/lastlogin", QDateTime::currentDateTimeUtc());
        }
        QCOMPARE(LoginProfiles::accountToRestore(QString()), QStringLiteral("kept"));
        if (damage == QLatin1String("record-folder")) {
            QVERIFY(QFile::remove(record));
            QVERIFY(QDir().mkdir(record));
        } else if (damage == QLatin1String("record-garbage")) {
            QFile file(record);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            static const char garbage[] = "\x00\xff[[[=\n\x01garbage";
            file.write(garbage, sizeof garbage - 1);
        } else if (damage == QLatin1String("version-2")) {
            QSettings(record, QSettings::IniFormat).setValue("profile/version", 2);
        } else if (damage == QLatin1String("account-swapped")) {
            QSettings(record, QSettings::IniFormat).setValue("profile/account", QByteArray("other").toBase64());
        } else if (damage == QLatin1String("record-missing")) {
            QVERIFY(QFile::remove(record));
        } else if (damage == QLatin1String("folder-is-file")) {
            QVERIFY(QDir(folder).removeRecursively());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        LogCapture::clear();
        m_site.resetRecords();
        Panel panel;
        QTest::qWait(300);
        QCOMPARE(panel.status()->text(), kIdle);
        QVERIFY(!G_LOGGED_IN);
        QCOMPARE(m_site->requestCount(QStringLiteral("/")), 0);
        QVERIFY(LogCapture::lines().contains(QStringLiteral("profile_skip \"%1\" \"%2\"").arg(reason, folder)));
        QCOMPARE(QFile::exists(folder), !removed);

        // A new login of the account works and is kept.
        if (!removed)
            QVERIFY(QFile::remove(folder));
        panel.account()->setText(QStringLiteral("kept"));
        panel.passwd()->setText(kPassword);
        panel.button(QStringLiteral("登录"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
        QCOMPARE(LoginProfiles::accountToRestore(QString()), QStringLiteral("kept"));
    }

    // A login whose record cannot be written (as on a full disk) holds, and the user is told that
    // the next start will ask again.
    void loginThatCannotBeKeptIsSaid()
    {
        Panel panel;
        QTest::qWait(300);
        QCOMPARE(panel.status()->text(), kIdle);
        // The record's place taken by a folder: writing it fails as a full disk makes it fail.
        const QString folder = LoginProfiles::accountFolder(QStringLiteral("kept"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/profile.ini")));
        MessageBoxes::clearShown();
        panel.account()->setText(QStringLiteral("kept"));
        panel.passwd()->setText(kPassword);
        panel.button(QStringLiteral("登录"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
        QVERIFY(G_LOGGED_IN);
        QTRY_COMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY(MessageBoxes::shown().first().text.contains(AccountSession::notKeptMessage().toHtmlEscaped()));
        QCOMPARE(LogCapture::lines().filter(QStringLiteral("profile_record_failed")).size(), 1);
        QVERIFY(LoginProfiles::accountToRestore(QString()).isEmpty());
    }

    // A broken cookie file reads as no cookies; the check then finds the login gone.
    void brokenCookieFile()
    {
        keepLogin(QStringLiteral("kept"), kPassword);
        QFile cookies(LoginProfiles::accountFolder(QStringLiteral("kept")) + QStringLiteral("/web/cookies"));
        QVERIFY(cookies.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cookies.write(QByteArray("\x00\x01\x02 not a cookie\n=;;;\n", 21));
        cookies.close();
        LogCapture::clear();
        Panel panel;
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::lines().contains(QStringLiteral("keptlogin_invalid loggedout")), 60000);
        QCOMPARE(panel.status()->text(), kIdle);
    }

    void homeUrl_data()
    {
        QTest::addColumn<QString>("loginUrl");
        QTest::addColumn<QString>("home");
        QTest::newRow("port and path") << "http://127.0.0.1:8080/member/login?x=1"
                                       << "http://127.0.0.1:8080/";
        QTest::newRow("https") << "https://www.example.com/login"
                               << "https://www.example.com/";
        QTest::newRow("empty") << ""
                               << "";
    }

    void homeUrl()
    {
        QFETCH(QString, loginUrl);
        QFETCH(QString, home);
        QCOMPARE(KeptLogin::homeUrl(loginUrl), home);
    }

private:
    // Logs `account` in through a panel and ends the run: the login is kept on disk.
    void keepLogin(const QString& account, const QString& password)
    {
        {
            Panel panel;
            panel.account()->setText(account);
            panel.passwd()->setText(password);
            panel.button(QStringLiteral("登录"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
        }
        WebBrowserClick::destroyAll();
        G_LOGIN_BROWSERS.clear();
        G_LOGGED_IN = false;
    }

    std::unique_ptr<LogCapture> m_log;
    DemoSiteFixture m_site;
    QTemporaryDir m_app;
    // Kept to the end: the engine writes into a profile folder for a while after its profile went.
    std::vector<std::unique_ptr<QTemporaryDir>> m_dataDirs;
};

KORVEL_WEB_TEST_MAIN(TestKeptLogin)
#include "test_kept_login.moc"
