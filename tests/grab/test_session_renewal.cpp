// A login that expires during a grab run: the run holds, logs the account in again and applies for
// the held product once more, or ends when the login cannot be renewed. Both pages, a real driver
// against the demo site, whose sessions are ended while the run goes.

#include "browser/BrowserTestSupport.h"
#include "grab/ZiPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/RunTrigger.h"

#include "accounts/LoginProfiles.h"
#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "grab/ZiQiangPage.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"
#include "run/ProductRowModel.h"
#include "ui/CLoginWeb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("renew");
const QString kPassword = QStringLiteral("renew123");
const QString kLost = QStringLiteral("登录已失效");

} // namespace

class TestSessionRenewal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void renewedLoginGoesOn_data();
    void renewedLoginGoesOn();
    void loginThatCannotBeRenewed_data();
    void loginThatCannotBeRenewed();
    void windowClosedDuringRelogin();
    void loginByHandDuringRelogin_data();
    void loginByHandDuringRelogin();

private:
    // The page of the row, its run and its apply-state column.
    struct Tab
    {
        GrabTab* grabTab;
        GrabRunEngine* run;
        int applyColumn;
        std::function<void()> start;

        QString applyState(int row) const { return grabTab->model()->index(row, applyColumn).data().toString(); }
    };
    Tab prepare(const QString& tab);
    // Ends every session on the site right before the run's applies number `applies` (1-based).
    void endSessionsBefore(GrabRunEngine* run, QList<int> applies);
    int clicks(int id) { return m_site->clickCount(id, kAccount); }

    DemoSiteFixture m_site;
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<EnumQiangPage> m_enum;
    std::unique_ptr<ZiQiangPage> m_zi;
    std::unique_ptr<LogCapture> m_log;
    QList<const DemoProduct*> m_products;
    WebBrowserClick* m_driver = nullptr;
    QTemporaryDir m_data;
    int m_case = 0;
};

void TestSessionRenewal::initTestCase()
{
    QVERIFY(m_site.isRunning());
    m_site->addAccount(kAccount, kPassword);
}

void TestSessionRenewal::init()
{
    m_fx = std::make_unique<ZiPageFixture>();
    QVERIFY(ZiPageFixture::useSite(m_site.site(), m_data.filePath(QString::number(++m_case)), kAccount, kPassword));
    QVERIFY(m_fx->openDatabase());
    m_enum = std::make_unique<EnumQiangPage>();
    m_zi = std::make_unique<ZiQiangPage>();
    m_products = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, 2);
    QCOMPARE(m_products.size(), 2);
    for (const DemoProduct* product : qAsConst(m_products))
        m_site->setCaption(product->id, QStringLiteral("我要抢购"));

    // Logged in as the panel does it, on the account's profile.
    m_driver = new WebBrowserClick(LoginProfiles::browserFolder(kAccount));
    m_driver->setLoginUrl(m_site->loginUrl());
    QSignalSpy success(m_driver, &WebBrowserClick::sigLoginSucess);
    m_driver->login(kAccount, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(success.size(), 1, 30000);
    // The driver logged in above is the account's login.
    AccountSession::instance()->adoptDrivers({m_driver}, kAccount);
    m_site.resetRecords();
    m_log = std::make_unique<LogCapture>();
}

void TestSessionRenewal::cleanup()
{
    for (const DemoProduct* product : qAsConst(m_products))
        m_site->setCaption(product->id, product->caption);
    m_site->addAccount(kAccount, kPassword);
    m_log.reset();
    m_zi.reset();
    m_enum.reset();
    WebBrowserClick::destroyAll();
    m_fx.reset();
    AccountSession::instance()->reset();
    AppPaths::setAppDataBaseForTests(QString());
    QVERIFY(!GrabRunLock::instance()->activeRun());
    QVERIFY(!SessionKeeper::instance()->isRenewing());
}

void TestSessionRenewal::endSessionsBefore(GrabRunEngine* run, QList<int> applies)
{
    auto count = std::make_shared<int>(0);
    connect(run, &GrabRunEngine::rowApplying, this, [this, count, applies] {
        if (applies.contains(++*count))
            m_site->endAllSessions();
    });
}

TestSessionRenewal::Tab TestSessionRenewal::prepare(const QString& tab)
{
    if (tab == QLatin1String("enum")) {
        m_enum->parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), m_products)));
        m_enum->slotQuanXuan();
        return {m_enum.get(), m_enum->grabRun(), EnumQiangPage::ApplyStateColumn,
            [this] { m_enum->grabButton()->click(); }};
    }
    for (const DemoProduct* product : qAsConst(m_products)) {
        MessageBoxes::queueTextAnswer(m_site->productUrl(product->id));
        m_zi->addButton()->click();
        // The link's row fills as its page and picture come.
        QTest::qWaitFor([this] { return !m_zi->isLoading(); }, 30000);
    }
    m_site.resetRecords();
    return {m_zi.get(), m_zi->grabRun(), ZiQiangPage::ColApplyState, [this] { m_zi->grabButton()->click(); }};
}

void TestSessionRenewal::renewedLoginGoesOn_data()
{
    QTest::addColumn<QString>("tab");
    QTest::newRow("enumerated page") << "enum";
    QTest::newRow("custom-link page") << "zi";
}

void TestSessionRenewal::renewedLoginGoesOn()
{
    QFETCH(QString, tab);
    const Tab page = prepare(tab);
    const int first = m_products.at(0)->id;
    const int second = m_products.at(1)->id;
    QSignalSpy renewing(SessionKeeper::instance(), &SessionKeeper::renewStarted);
    QSignalSpy renewed(SessionKeeper::instance(), &SessionKeeper::renewSucceeded);
    QStringList states;
    connect(page.run, &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) {
            states << outcome.applyState.text;
            // The row shows the expiry while the run holds.
            if (outcome.applyState.text == kLost)
                states << page.applyState(1);
        });

    // The sessions end while the second product is applied for: the held product is the second.
    endSessionsBefore(page.run, {2});
    RunTrigger pause(
        [&] { return clicks(first) == 2 && clicks(second) == 2; }, [&page] { page.grabTab->pauseRunNow(); });
    RunWatchdog watchdog([&page] { page.grabTab->pauseRunNow(); }, 240000);
    page.start();
    QVERIFY(waitForRunEnd(page.run));
    QVERIFY(pause.fired());

    // Both products were applied for again after the expiry, by the new login.
    QCOMPARE(renewing.size(), 1);
    QCOMPARE(renewed.size(), 1);
    QVERIFY(states.contains(kLost));
    QCOMPARE(states.at(states.indexOf(kLost) + 1), kLost);
    QVERIFY(G_LOGGED_IN);
    QCOMPARE(G_LOGIN_BROWSERS.size(), 1);
    QVERIFY(G_LOGIN_BROWSERS.first() != m_driver);
    QCOMPARE(m_site->requestCount(QStringLiteral("/login")), 2); // the form and its answer
    const QStringList lines = m_log->lines();
    const int lost = lines.indexOf(QRegularExpression(QStringLiteral("session_lost .*")));
    const int expired = lines.indexOf(QRegularExpression(QStringLiteral("session_expired \"%1\" .*").arg(tab)));
    const int start = lines.indexOf(QStringLiteral("relogin_start"));
    const int ok = lines.indexOf(QStringLiteral("relogin_ok"));
    QVERIFY2(lost >= 0 && lost < expired && expired < start && start < ok,
        qPrintable(lines.filter(QRegularExpression(QStringLiteral("^(session|relogin)"))).join('\n')));
    // The held product was applied for again at once, before the next pass began.
    const QStringList applied = m_site->requestedPaths().filter(QStringLiteral("/item/"));
    QCOMPARE(applied.size(), 5);
    QVERIFY(applied.at(1).startsWith(QStringLiteral("/item/%1.html").arg(second)));
    QVERIFY(applied.at(2).startsWith(QStringLiteral("/item/%1.html").arg(second)));
    QVERIFY(applied.at(3).startsWith(QStringLiteral("/item/%1.html").arg(first)));
    // The row of the held product shows a result, not the expiry.
    QVERIFY(page.applyState(0) != kLost);
    QVERIFY(page.applyState(1) != kLost);
    // The new login is kept for the next start.
    QCOMPARE(LoginProfiles::accountToRestore(QString()), kAccount);
}

void TestSessionRenewal::loginThatCannotBeRenewed_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("loginRequests");
    for (const QString tab : {QStringLiteral("enum"), QStringLiteral("zi")}) {
        QTest::addRow("%s: no saved password", qPrintable(tab)) << tab << "no password"
                                                                << "relogin_fail no_saved_password" << 0;
        QTest::addRow("%s: saved password of another account", qPrintable(tab))
            << tab << "other account"
            << "relogin_fail no_saved_password" << 0;
        QTest::addRow("%s: password changed on the site", qPrintable(tab)) << tab << "wrong password"
                                                                           << "relogin_fail login_failed" << 6;
        QTest::addRow("%s: expired again at once", qPrintable(tab)) << tab << "expired again"
                                                                    << "relogin_fail expired_again" << 2;
    }
    QTest::newRow("enum: site unreachable") << "enum"
                                            << "unreachable"
                                            << "relogin_fail login_failed" << 0;
}

void TestSessionRenewal::loginThatCannotBeRenewed()
{
    QFETCH(QString, tab);
    QFETCH(QString, cause);
    QFETCH(QString, logLine);
    QFETCH(int, loginRequests);
    if (cause == QLatin1String("no password"))
        G_LOGIN_PASSWD.clear();
    else if (cause == QLatin1String("other account"))
        G_LOGIN_USER = QStringLiteral("demo");
    else if (cause == QLatin1String("wrong password"))
        m_site->addAccount(kAccount, QStringLiteral("changed"));
    else if (cause == QLatin1String("unreachable"))
        G_LOGIN_URL = QStringLiteral("http://127.0.0.1:1/login");
    const Tab page = prepare(tab);
    const int first = m_products.at(0)->id;
    const int second = m_products.at(1)->id;
    // The sessions end while the second product is applied for; for "expired again" once more right
    // before it is applied for again with the renewed login.
    endSessionsBefore(page.run, cause == QLatin1String("expired again") ? QList<int> {2, 3} : QList<int> {2});
    QSignalSpy ended(page.run, &GrabRunEngine::runEnded);
    QSignalSpy failed(SessionKeeper::instance(), &SessionKeeper::renewFailed);
    RunWatchdog watchdog([&page] { page.grabTab->pauseRunNow(); }, 300000);
    page.start();
    QVERIFY(waitForRunEnd(page.run));

    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::SessionExpired);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!G_LOGGED_IN);
    QVERIFY2(m_log->lines().contains(logLine), qPrintable(m_log->lines().filter("relogin").join('\n')));
    QCOMPARE(m_site->requestCount(QStringLiteral("/login")), loginRequests);
    // Nothing more was applied for; the held row shows the expiry, the other keeps its last state.
    QCOMPARE(clicks(first), 1);
    QCOMPARE(clicks(second), 0);
    QCOMPARE(page.applyState(0), QStringLiteral("正在抢购(第1次)"));
    QCOMPARE(page.applyState(1), kLost);
    QVERIFY(!page.run->isRunning());
}

void TestSessionRenewal::windowClosedDuringRelogin()
{
    const Tab page = prepare(QStringLiteral("zi"));
    QSignalSpy ended(page.run, &GrabRunEngine::runEnded);
    connect(SessionKeeper::instance(), &SessionKeeper::renewStarted, this, [] { AppShutdown::markClosing(); });
    endSessionsBefore(page.run, {2});
    RunWatchdog watchdog([&page] { page.grabTab->pauseRunNow(); }, 240000);
    page.start();
    QVERIFY(waitForRunEnd(page.run));
    disconnect(SessionKeeper::instance(), nullptr, this, nullptr);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Closing);
    QVERIFY(m_log->lines().contains(QStringLiteral("relogin_fail closing")));
    QCOMPARE(m_site->requestCount(QStringLiteral("/login")), 0);
    QCOMPARE(clicks(m_products.at(1)->id), 0);
}

void TestSessionRenewal::loginByHandDuringRelogin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("right password") << kPassword << true;
    QTest::newRow("wrong password") << QStringLiteral("wrong") << false;
}

// 登录 pressed on the login panel while the run waits for its login to be renewed: it is a login,
// not a logout. No question about leaving the run is asked; the user's login takes the renewal's
// place and the run goes on with it (or, when that login fails, ends as a lost login, never as a
// logout).
void TestSessionRenewal::loginByHandDuringRelogin()
{
    QFETCH(QString, typed);
    QFETCH(bool, goesOn);
    // The panel lets go of the session it finds; the login of the case is taken up again.
    CLoginWeb panel;
    AccountSession::instance()->adoptDrivers({m_driver}, kAccount);
    panel.findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(kAccount);
    panel.findChild<QLineEdit*>(QStringLiteral("passwdEdit"))->setText(typed);
    QPushButton* loginButton = panel.findChild<QPushButton*>();
    QCOMPARE(loginButton->text(), QStringLiteral("登录"));

    const Tab page = prepare(QStringLiteral("zi"));
    const int first = m_products.at(0)->id;
    const int second = m_products.at(1)->id;
    endSessionsBefore(page.run, {2});
    // The renewal's login answers slowly: 登录 is pressed while it waits.
    connect(SessionKeeper::instance(), &SessionKeeper::renewStarted, this, [this, loginButton] {
        m_site->setAnswerDelay(QStringLiteral("/login"), 1500);
        QTimer::singleShot(300, loginButton, [loginButton] {
            QCOMPARE(AccountSession::instance()->state(), AccountSession::State::Renewing);
            loginButton->click();
        });
    });
    const auto undelay = qScopeGuard([this] {
        disconnect(SessionKeeper::instance(), nullptr, this, nullptr);
        m_site->setAnswerDelay(QStringLiteral("/login"), 0);
    });
    QSignalSpy ended(page.run, &GrabRunEngine::runEnded);
    MessageBoxes::clearShown();
    RunTrigger pause(
        [&] { return clicks(first) == 2 && clicks(second) == 2; }, [&page] { page.grabTab->pauseRunNow(); });
    RunWatchdog watchdog([&page] { page.grabTab->pauseRunNow(); }, 240000);
    page.start();
    QVERIFY(waitForRunEnd(page.run));

    const QStringList relogin = m_log->lines().filter(QStringLiteral("relogin"));
    QVERIFY2(m_log->lines().contains(QStringLiteral("login_during_renewal")), qPrintable(relogin.join('\n')));
    QVERIFY2(relogin.contains(QStringLiteral("relogin_by_hand")), qPrintable(relogin.join('\n')));
    for (const MessageBoxes::Request& shown : MessageBoxes::shown())
        QVERIFY2(shown.kind != MessageBoxes::Kind::Question, qPrintable(shown.text));
    QCOMPARE(ended.size(), 1);
    if (goesOn) {
        QVERIFY(pause.fired());
        QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
        QVERIFY(relogin.contains(QStringLiteral("relogin_ok by_hand")));
        QCOMPARE(AccountSession::instance()->state(), AccountSession::State::LoggedIn);
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
            QStringLiteral("<font color='yellow'>状态:已登录</font>"));
        // The products held by the lost login were applied for with the user's.
        QCOMPARE(G_LOGIN_BROWSERS.size(), 1);
        QVERIFY(G_LOGIN_BROWSERS.first() != m_driver);
    } else {
        QVERIFY2(ended.first().first().value<GrabRunEngine::EndReason>() == GrabRunEngine::SessionExpired,
            qPrintable(m_log->lines()
                           .filter(QRegularExpression("^(relogin|grab_run|account_state|login|session)"))
                           .join('\n')));
        QVERIFY(relogin.contains(QStringLiteral("relogin_fail login_by_hand_failed")));
        QCOMPARE(clicks(second), 0);
    }
}

KORVEL_WEB_TEST_MAIN(TestSessionRenewal)
#include "test_session_renewal.moc"
