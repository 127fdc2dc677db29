#include "accounts/LoginState.h"
#include "browser/BrowserTestSupport.h"
#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "support/DemoSiteFixture.h"
#include "ui/CLoginWeb.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Status texts are compared whole, and tests also read them to see how far a login has come. The
// failed state is the only red one.
const QString kIdle = QStringLiteral("<font color='yellow'>状态:未登录</font>");
const QString kBusy = QStringLiteral("<font color='yellow'>状态:登录中</font>");
const QString kDone = QStringLiteral("<font color='yellow'>状态:已登录</font>");
const QString kFailed = QStringLiteral("<font color='red'>状态:登录失败</font>");
const QString kEmptyMessage = QStringLiteral("<font size=4 color='red'><B>请写入用户名和密码！</B></font>");
// Two different failures: this text is for a site that gave no usable answer, the one below for a
// site that refused the password.
const QString kFailMessage = QStringLiteral(
    "<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。</B></font>");
const QString kRefusedMessage
    = QStringLiteral("<font color=red size=4><B>账号或密码错误，请检查后重新登录。</B></font>");

// Owns one panel and looks its widgets up on each call. The returned pointers belong to the widget
// and end with it.
struct Panel
{
    std::unique_ptr<CLoginWeb> widget = std::make_unique<CLoginWeb>();
    // Found by object name, so renaming the field in the panel makes this return null.
    QLineEdit* account() const { return widget->findChild<QLineEdit*>("accountEdit"); }
    QLineEdit* passwd() const { return widget->findChild<QLineEdit*>("passwdEdit"); }
    QLabel* status() const { return widget->findChild<QLabel*>("statusLabel"); }
    // Found by type alone, as is the button below; a second check box or push button in the panel
    // could make the lookup return the wrong one.
    QCheckBox* showBox() const { return widget->findChild<QCheckBox*>(); }
    QPushButton* button() const { return widget->findChild<QPushButton*>(); }
    // Blocks until the login is over, so callers can check the result on the next line.
    void login(const QString& name, const QString& pass) const
    {
        account()->setText(name);
        passwd()->setText(pass);
        button()->click();
    }
};

} // namespace

class TestLoginPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Started before anything else so that the setup is logged too; several cases read the log
        // lines to tell the phases of a login apart.
        m_log = std::make_unique<LogCapture>();
        QVERIFY(m_site.isRunning());
        QVERIFY(m_dir.isValid());
        // The program folder is shared by the whole run, while the data folder is renewed for each
        // case in init.
        AppPaths::setAppFolderForTests(m_dir.path());
        // Set before any panel exists, since a real message box would wait for a user and stop the
        // run.
        MessageBoxes::setTestMode(true);
        // The test object becomes its parent and deletes it, so the pointer is not kept.
        new CommonKor(this);
    }

    void init()
    {
        // A data folder per case: a login kept by one case must not be restored by the next.
        m_data = std::make_unique<QTemporaryDir>();
        AppPaths::setAppDataBaseForTests(m_data->path());
        // The reset has to come before the assignments below, or it would overwrite them with the
        // defaults.
        ConfigDefaults::reset();
        G_LOGIN_URL = m_site->loginUrl();
        G_WAIT_SEC = 0;
        // The list holds plain pointers, so entries of an earlier case must not be seen by the
        // next one.
        G_LOGIN_BROWSERS.clear();
        MessageBoxes::clearShown();
        LogCapture::clear();
        m_site->resetRequests();
        // Failures and delays set by a case that stopped early would otherwise still apply here.
        m_site->clearAnswerRules();
    }

    // The setting works the other way round from its name: 1 hides the password behind asterisks
    // and 0 shows it, which matches the caption of the box.
    void layoutAndSavedLook_data()
    {
        QTest::addColumn<int>("showPasswd");
        QTest::addColumn<bool>("masked");
        QTest::newRow("masked") << 1 << true;
        QTest::newRow("plain") << 0 << false;
    }

    void layoutAndSavedLook()
    {
        QFETCH(int, showPasswd);
        QFETCH(bool, masked);
        G_SHOW_PASSWD = showPasswd;
        // Set to true on purpose: building the panel has to put it back to false.
        G_LOGGED_IN = true;
        Panel panel;
        QCOMPARE(G_LOGGED_IN, false);
        QCOMPARE(panel.widget->findChild<QGroupBox*>()->title(), QStringLiteral("登录Tarvona"));
        QStringList labels;
        // findChildren returns the labels in the order they were created, and the comparison
        // depends on that order.
        for (QLabel* label : panel.widget->findChildren<QLabel*>())
            labels << label->text();
        QCOMPARE(labels, QStringList({"账号:", "密码:", kIdle}));
        QCOMPARE(panel.showBox()->text(), QStringLiteral("显示星号密码"));
        QCOMPARE(panel.button()->text(), QStringLiteral("登录"));
        QCOMPARE(panel.button()->size(), QSize(75, 25));
        QCOMPARE(panel.button()->objectName(), QStringLiteral("okButton"));
        QCOMPARE(panel.showBox()->isChecked(), masked);
        QCOMPARE(panel.passwd()->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
        // Showing the saved settings must not write them back, so the file does not exist yet.
        QVERIFY(!QFile::exists(Settings::programFilePath()));
    }

    void savedLoginFillsButDoesNotLogIn_data()
    {
        QTest::addColumn<int>("autoLogin");
        QTest::newRow("on") << 1;
        QTest::newRow("off") << 0;
    }

    // The user and password globals are filled in both rows; only G_AUTO_LOGIN decides whether
    // they appear in the fields.
    void savedLoginFillsButDoesNotLogIn()
    {
        QFETCH(int, autoLogin);
        G_AUTO_LOGIN = autoLogin;
        G_LOGIN_USER = QStringLiteral("saved");
        G_LOGIN_PASSWD = QStringLiteral("secret");
        Panel panel;
        QCOMPARE(panel.account()->text(), autoLogin ? QStringLiteral("saved") : QString());
        QCOMPARE(panel.passwd()->text(), autoLogin ? QStringLiteral("secret") : QString());
        // Gives a login started from a timer or a queued call time to run, so the checks below
        // would notice it.
        EventWait::sleep(200);
        QVERIFY(G_LOGIN_BROWSERS.isEmpty());
        QCOMPARE(m_site->requestCount("/login"), 0);
        QCOMPARE(panel.status()->text(), kIdle);
    }

    // Blanks and tabs alone count as empty, and one such field is enough for a refusal.
    void blankFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("passwd");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("account blank") << "   "
                                       << "demo123";
        QTest::newRow("password blank") << "demo"
                                        << " \t ";
    }

    void blankFieldsAreRefused()
    {
        QFETCH(QString, account);
        QFETCH(QString, passwd);
        // Stands for the driver of an earlier login: a refused click must leave it in the list.
        WebBrowserClick earlier;
        G_LOGIN_BROWSERS = {&earlier};
        Panel panel;
        panel.login(account, passwd);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("提示"));
        QCOMPARE(MessageBoxes::shown().first().text, kEmptyMessage);
        QCOMPARE(G_LOGIN_BROWSERS, QList<WebBrowserClick*>({&earlier}));
        QCOMPARE(panel.status()->text(), kIdle);
        // The driver is a local object, so its pointer has to leave the list before the case ends.
        G_LOGIN_BROWSERS.clear();
    }

    void showPasswdWritesOnlyTheSetting()
    {
        // Starts unticked because a check box reports only real changes; the first
        // setChecked(true) must be one.
        G_SHOW_PASSWD = 0;
        Panel panel;
        QSettings file(Settings::programFilePath(), QSettings::IniFormat);
        panel.showBox()->setChecked(true);
        // The panel writes through another QSettings object, and sync makes this one read the new
        // content.
        file.sync();
        QCOMPARE(file.value("show/passwd").toInt(), 1);
        panel.showBox()->setChecked(false);
        file.sync();
        // Compared as text, because toInt would also give 0 for a key that is missing.
        QCOMPARE(file.value("show/passwd").toString(), QStringLiteral("0"));
        panel.showBox()->setChecked(true);
        file.sync();
        QCOMPARE(file.value("show/passwd").toInt(), 1);
        // Ticking the box changes only the file: the value in memory and the look of the field
        // stay as they were at the start.
        QCOMPARE(G_SHOW_PASSWD, 0);
        QCOMPARE(panel.passwd()->echoMode(), QLineEdit::Normal);
    }

    void rightAccountLogsInAndWindowStaysAlive()
    {
        G_SHOW_SHENQING = 1;
        Panel panel;
        // Nothing waits inside the login: timers keep firing from the click to "状态:已登录".
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ticks += panel.status()->text() == kBusy ? 1 : 0; });
        ticker.start(20);
        panel.login(QStringLiteral("demo"), QStringLiteral("demo123"));
        // The click returns at once, with the login under way.
        QCOMPARE(panel.status()->text(), kBusy);
        QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
        ticker.stop();
        QCOMPARE(G_LOGGED_IN, true);
        QCOMPARE(G_LOGIN_BROWSERS.size(), 1);
        QVERIFY(G_LOGIN_BROWSERS.first()->browserControl()->window()->isVisible());
        QVERIFY(MessageBoxes::shown().isEmpty());
        QVERIFY(ticks > 0);
        // The form's pauses are still there, in their places.
        const QStringList lines = LogCapture::lines();
        QVERIFY(lines.indexOf("成功写入密码") < lines.indexOf("成功点击登录"));
        QVERIFY(lines.indexOf("成功点击登录") < lines.indexOf("login_checked accepted"));

        // The driver of the login applies for the account.
        m_site->resetClicks();
        QString caption;
        QVERIFY(clickAndWait(*G_LOGIN_BROWSERS.first(), m_site->productUrl(7), caption));
        QTRY_COMPARE(m_site->clickCount(7, QStringLiteral("demo")), 1);

        // A second login replaces the driver in the list.
        WebBrowserClick* first = G_LOGIN_BROWSERS.first();
        G_SHOW_SHENQING = 0;
        panel.button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 30000);
        QCOMPARE(G_LOGIN_BROWSERS.size(), 1);
        QVERIFY(G_LOGIN_BROWSERS.first() != first);
        QVERIFY(!G_LOGIN_BROWSERS.first()->browserControl()->window()->isVisible());
    }

    void failedLoginSaysWhy_data()
    {
        QTest::addColumn<QString>("passwd");
        QTest::addColumn<int>("failure"); // DemoSite::Failure of the login page
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("loginRequests"); // -1: not counted (the engine may repeat a closed request)
        QTest::addColumn<QString>("message");
        // The site answered the password: one attempt (the form and its post), and the message names it.
        QTest::newRow("password refused") << "wrong" << int(DemoSite::Failure::None) << 1 << 2 << kRefusedMessage;
        // No answer from the site: the attempt and its two retries, then the advice to check the network.
        QTest::newRow("server error") << "demo123" << int(DemoSite::Failure::Error) << 3 << 3 << kFailMessage;
        QTest::newRow("connection closed") << "demo123" << int(DemoSite::Failure::Close) << 3 << -1 << kFailMessage;
        // A login page that never comes ends each attempt after its wait's bound, and then counts as
        // one the site did not answer.
        QTest::newRow("login page silent") << "demo123" << int(DemoSite::Failure::Silent) << 3 << -1 << kFailMessage;
    }

    void failedLoginSaysWhy()
    {
        QFETCH(QString, passwd);
        QFETCH(int, failure);
        QFETCH(int, attempts);
        QFETCH(int, loginRequests);
        QFETCH(QString, message);
        m_site->setFailure(QStringLiteral("/login"), DemoSite::Failure(failure));
        // Each attempt begins with its load of the login page.
        auto attemptsSoFar = [] { return int(LogCapture::lines().count(QStringLiteral("waitWebFinish_11"))); };
        // What had happened when the box came up: a refusal is said before any second attempt.
        int attemptsAtBox = -1;
        int requestsAtBox = -1;
        MessageBoxes::setObserver([&](const MessageBoxes::Request&) {
            attemptsAtBox = attemptsSoFar();
            requestsAtBox = m_site->requestCount("/login");
        });
        Panel panel;
        panel.login(QStringLiteral("demo"), passwd);
        QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 1, 120000);
        MessageBoxes::setObserver(nullptr);
        m_site->clearAnswerRules();
        QCOMPARE(attemptsAtBox, attempts);
        QCOMPARE(attemptsSoFar(), attempts);
        if (loginRequests >= 0) {
            QCOMPARE(requestsAtBox, loginRequests);
            QCOMPARE(m_site->requestCount("/login"), loginRequests);
        }
        const bool refused = message == kRefusedMessage;
        QCOMPARE(m_site->loginPosts().size(), refused ? 1 : 0);
        QCOMPARE(LogCapture::lines().contains(QStringLiteral("login_checked refused")), refused);
        const bool silent = failure == int(DemoSite::Failure::Silent);
        QCOMPARE(LogCapture::lines().count(QStringLiteral("login_checked unanswered")), silent ? attempts : 0);
        QCOMPARE(panel.status()->text(), kFailed);
        QCOMPARE(G_LOGGED_IN, false);
        QVERIFY(G_LOGIN_BROWSERS.isEmpty());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("提示"));
        QCOMPARE(MessageBoxes::shown().first().text, message);
    }

    void refusalsLeaveTheRetriesToTheUnreachableSite()
    {
        Panel panel;
        panel.login(QStringLiteral("demo"), QStringLiteral("wrong"));
        QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 1, 30000);
        panel.login(QStringLiteral("demo"), QStringLiteral("wrong"));
        QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 2, 30000);
        QCOMPARE(m_site->requestCount("/login"), 4);
        QCOMPARE(MessageBoxes::shown().last().text, kRefusedMessage);

        // The site fails until the second retry: the two refusals used up no retry. Its error page
        // comes late, so the site is mended before the next attempt asks.
        m_site->resetRequests();
        MessageBoxes::clearShown();
        m_site->setFailure(QStringLiteral("/login"), DemoSite::Failure::Error);
        m_site->setAnswerDelay(QStringLiteral("/login"), 500);
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [this] {
            if (m_site->requestCount("/login") >= 2)
                m_site->setFailure(QStringLiteral("/login"), DemoSite::Failure::None);
        });
        watcher.start(20);
        panel.login(QStringLiteral("demo"), QStringLiteral("demo123"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.status()->text(), kDone, 60000);
        watcher.stop();
        m_site->clearAnswerRules();
        QCOMPARE(m_site->requestCount("/login"), 4);
        QCOMPARE(m_site->loginPosts(), QStringList {QStringLiteral("demo")});
        QVERIFY(MessageBoxes::shown().isEmpty());

        // The count of failures stays at two: the next unreachable login is given up at once.
        m_site->resetRequests();
        m_site->setFailure(QStringLiteral("/login"), DemoSite::Failure::Error);
        panel.login(QStringLiteral("demo"), QStringLiteral("demo123"));
        QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 1, 30000);
        m_site->clearAnswerRules();
        QCOMPARE(m_site->requestCount("/login"), 1);
        QCOMPARE(panel.status()->text(), kFailed);
        QCOMPARE(MessageBoxes::shown().first().text, kFailMessage);
        // The new login replaced the browser of the one before: nothing is left to apply with.
        QCOMPARE(G_LOGGED_IN, false);
        QVERIFY(G_LOGIN_BROWSERS.isEmpty());
    }

private:
    // Members are destroyed in reverse order, so the log capture, declared first, outlasts the
    // site and the folders.
    std::unique_ptr<LogCapture> m_log;
    DemoSiteFixture m_site;
    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_data;
};

KORVEL_WEB_TEST_MAIN(TestLoginPanel)
#include "test_login_panel.moc"
