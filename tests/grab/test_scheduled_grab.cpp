// The daily start of the custom-link page with real browsers against the demo site: a run that
// stops by its own limit, a login that ended overnight renewed before the start, a refused login
// told on the status line and by both notices with no run, a refused start made ready by a login
// by hand or a collection before its time, Enter in the time field with 每天 on, both tabs on one
// second, and both starts waiting for a login begun on the login panel just before their time; a site that does not
// answer while the start gets ready; the enumerated page's fresh collection before its start.
#include "browser/BrowserTestSupport.h"
#include "grab/EnumPageFixture.h"
#include "grab/ZiPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/NoticeServer.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "config/Settings.h"
#include "grab/DailyScheduleEdit.h"
#include "grab/EnumQiangPage.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "grab/ZiQiangPage.h"
#include "history/ApplyHistory.h"
#include "kit/Clock.h"
#include "run/GrabRunEngine.h"
#include "run/ScheduledStart.h"
#include "run/SiteClock.h"
#include "run/TimedStart.h"
#include "ui/CLoginWeb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

const QString kAccount = QStringLiteral("daily");
const QString kPassword = QStringLiteral("daily123");

} // namespace

class TestScheduledGrab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runStopsByItsLimit_data();
    void runStopsByItsLimit();
    void endedLoginRenewedBeforeTheStart();
    void refusedLoginStartsNothing_data();
    void refusedLoginStartsNothing();
    void refusedThenMadeReadyBeforeTheTime_data();
    void refusedThenMadeReadyBeforeTheTime();
    void enterWithDailyOnStartsOnlyTheDailyStart();
    void sameSecondOnBothTabsIsSaid();
    void startMissedWhileStoppedIsSaid();
    void countdownSleptThroughIsSaid();
    void loginJustBeforeTheStart_data();
    void loginJustBeforeTheStart();
    void siteDownWhileGettingReady_data();
    void siteDownWhileGettingReady();
    void freshCollectionBeforeTheStart_data();
    void freshCollectionBeforeTheStart();

private:
    // The page's daily start `ahead` ms from now on the site's clock, through the setting; the time
    // of day it was set to, or an invalid time too close to midnight. Far enough ahead for two
    // measures of the site's clock and the login check on a busy machine: a start already past
    // when the clock is first measured is tomorrow's.
    QTime scheduleIn(qint64 ahead, int minutes, int passes);
    QStringList states() const;
    // The daily start's log lines, for a failure's message.
    static QString scheduleLog()
    {
        return LogCapture::lines()
            .filter(QRegularExpression(
                QStringLiteral("^(schedule|timed_start|login_ready|login_checked|load_failed|relogin|keptlogin|account_state)")))
            .join(QLatin1Char('\n'));
    }
    int clicks() { return m_site->clickCount(m_product, kAccount); }
    // The last phone notice with this title, or null.
    std::optional<NoticeServer::Request> phoneNotice(const QString& title) const
    {
        const QList<NoticeServer::Request> requests = m_phone.requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->queryValue(QStringLiteral("t")) == title)
                return *it;
        }
        return std::nullopt;
    }
    QString notice() const { return m_page->runStatusPanel()->noticeLabel()->text(); }

    DemoSiteFixture m_site;
    NoticeServer m_phone;
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<ZiQiangPage> m_page;
    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_data;
    int m_case = 0;
    int m_product = 0;
};

void TestScheduledGrab::initTestCase()
{
    QVERIFY(m_site.isRunning());
    QVERIFY(m_phone.isListening());
    m_site->addAccount(kAccount, kPassword);
    m_product = m_site->productIds().at(0);
    m_site->setCaption(m_product, QStringLiteral("我要抢购"));
}

void TestScheduledGrab::init()
{
    m_fx = std::make_unique<ZiPageFixture>();
    QVERIFY(ZiPageFixture::useSite(m_site.site(), m_data.filePath(QString::number(++m_case)), kAccount, kPassword));
    G_NOTIFY = 1;
    G_NOTICE_URL = m_phone.base() + QStringLiteral("/n?t={title}&s={state}");
    m_phone.clear();
    QVERIFY(m_fx->openDatabase());
    QVERIFY(ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks()));
    m_page = std::make_unique<ZiQiangPage>();
    MessageBoxes::queueTextAnswer(m_site->productUrl(m_product));
    m_page->addButton()->click();
    // The link's row fills as its page and picture come.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 30000);
    QCOMPARE(m_page->model()->rowCount(), 1);

    // Logged in as the login panel does it, through the account's owner.
    AccountSession* session = AccountSession::instance();
    session->reset();
    WebBrowserClick* driver = session->beginLogin(kAccount);
    driver->setLoginUrl(m_site->loginUrl());
    QVERIFY(loginAndWait(*driver, kAccount, kPassword));
    QVERIFY(session->loginSucceeded(driver));
    m_site.resetRecords();
    m_log = std::make_unique<LogCapture>();
}

void TestScheduledGrab::cleanup()
{
    m_site->setDown(0);
    m_site->clearAnswerRules();
    m_site->addAccount(kAccount, kPassword);
    m_log.reset();
    m_page.reset();
    AccountSession::instance()->reset();
    WebBrowserClick::destroyAll();
    ApplyHistory::instance()->close();
    m_fx.reset();
    Clock::resetForTests();
    G_NOTICE_URL.clear();
    AppPaths::setAppDataBaseForTests(QString());
    QVERIFY(!SessionKeeper::instance()->isRenewing());
}

QTime TestScheduledGrab::scheduleIn(qint64 ahead, int minutes, int passes)
{
    const QTime time = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + ahead).time();
    if (time < QTime(0, 5) || time > QTime(23, 55))
        return QTime();
    DailySchedule schedule;
    schedule.enabled = true;
    schedule.time = QTime(time.hour(), time.minute(), time.second());
    schedule.stopAfterMinutes = minutes;
    schedule.stopAfterPasses = passes;
    Settings::instance().set(Settings::ZiSchedule, schedule.toText());
    return schedule.time;
}

QStringList TestScheduledGrab::states() const
{
    QStringList result;
    if (!ApplyHistory::instance()->flush())
        return {QStringLiteral("<history not written>")};
    for (const ApplyRecord& record : ApplyHistory::instance()->load())
        result << record.productState;
    return result;
}

void TestScheduledGrab::runStopsByItsLimit_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("passes");
    QTest::addColumn<QString>("why");
    QTest::newRow("after 2 passes") << 0 << 2 << QStringLiteral("每日定时抢购已运行 2 轮，已停止");
    QTest::newRow("after 1 minute") << 1 << 0 << QStringLiteral("每日定时抢购已运行 1 分钟，已停止");
}

// A daily start runs like the grab button and ends by its limit; the end is told like a run's
// end by itself, on the desktop and the phone, and the start leaves its own line in the history.
// The status line counts the passes as the limit's text does.
void TestScheduledGrab::runStopsByItsLimit()
{
    QFETCH(int, minutes);
    QFETCH(int, passes);
    QFETCH(QString, why);
    ScheduledStart* schedule = m_page->timedStartBar()->schedule();
    QSignalSpy started(m_page->grabRun(), &GrabRunEngine::runStarted);
    QSignalSpy ended(m_page->grabRun(), &GrabRunEngine::runEnded);
    int lastPass = 0;
    connect(m_page->grabRun(), &GrabRunEngine::passStarted, this, [&](int pass, int) { lastPass = pass; });
    // The minutes are counted on the machine's clock: a minute passes at once after the first apply.
    std::unique_ptr<RunTrigger> minuteOn;
    if (minutes > 0)
        minuteOn
            = std::make_unique<RunTrigger>([this] { return clicks() >= 1; }, [] { Clock::advanceForTests(61000); });
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); }, 240000);

    const QTime time = scheduleIn(20000, minutes, passes);
    if (!time.isValid())
        QSKIP("too close to midnight");
    QVERIFY(m_page->timedStartBar()->dailyCheckBox()->isChecked());
    QVERIFY(schedule->isActive());
    QTRY_VERIFY2_WITH_TIMEOUT(started.size() == 1, qPrintable(scheduleLog()), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() == 1, 120000);
    QCOMPARE(ended.first().at(0).value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    if (passes > 0) {
        QCOMPARE(clicks(), passes);
        QCOMPARE(lastPass, passes + 1); // ended as the pass after the last began, before its applies
        QCOMPARE(m_page->runStatusPanel()->progressLabel()->text(), QStringLiteral("已暂停（共%1轮）").arg(passes));
    } else {
        QVERIFY(clicks() >= 1);
    }
    QCOMPARE(notice(), why);
    QVERIFY2(LogCapture::lines().contains(QStringLiteral("run_notice 自定义抢购已停止 %1").arg(why)),
        qPrintable(LogCapture::lines().join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(!m_phone.requests().isEmpty(), 30000);
    QCOMPARE(m_phone.requests().last().queryValue(QStringLiteral("s")), why);
    const QStringList recorded = states();
    QCOMPARE(recorded.count(GrabTab::scheduledStartState()), 1);
    QCOMPARE(recorded.last(), GrabTab::scheduledStartState()); // newest first: the start came before its applies
    // The next start is tomorrow's, said on the bar (once the site's clock is measured again after
    // the minute the machine's clock was moved on).
    QTRY_COMPARE_WITH_TIMEOUT(m_page->timedStartBar()->nextStartLabel()->text(),
        QStringLiteral("下次抢购：明天 %1（网站时间）").arg(time.toString(QStringLiteral("HH:mm:ss"))), 30000);
}

// The site ended the session before the start: the bar finds out while getting ready and logs in
// again with the saved password before the time, so the run applies with the new login.
void TestScheduledGrab::endedLoginRenewedBeforeTheStart()
{
    QStringList events;
    // The keeper outlives the case: its connection ends with the case's own context.
    QObject scope;
    connect(SessionKeeper::instance(), &SessionKeeper::renewSucceeded, &scope, [&] { events << "renewed"; });
    connect(m_page->grabRun(), &GrabRunEngine::runStarted, this, [&] { events << "run"; });
    QSignalSpy ended(m_page->grabRun(), &GrabRunEngine::runEnded);
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); }, 240000);
    m_site->endAllSessions();
    QCOMPARE(m_site->sessionCount(), 0);

    if (!scheduleIn(25000, 0, 1).isValid())
        QSKIP("too close to midnight");
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() == 1, 120000);
    QCOMPARE(events, (QStringList {"renewed", "run"}));
    QCOMPARE(clicks(), 1);
    QCOMPARE(AccountSession::instance()->state(), AccountSession::State::LoggedIn);
    QVERIFY(LogCapture::lines().contains(QStringLiteral("login_ready_session_ended")));
}

void TestScheduledGrab::refusedLoginStartsNothing_data()
{
    QTest::addColumn<bool>("loggedInBefore");
    QTest::addColumn<QString>("why");
    QTest::addColumn<AccountSession::State>("stateAfter");
    QTest::newRow("session ended, password changed")
        << true << QStringLiteral("登录已失效，用保存的密码重新登录没有成功") << AccountSession::State::Expired;
    QTest::newRow("never logged in, saved password refused")
        << false << QStringLiteral("用保存的密码登录没有成功，网站不接受这个账号或密码")
        << AccountSession::State::LoggedOut;
}

// The saved password no longer works: the start cannot happen. It is said at once (the day is not
// given up yet), then at the time on the status line, on the desktop and the phone, and in the
// history; nothing is applied for. Without a login before, nothing "expired".
void TestScheduledGrab::refusedLoginStartsNothing()
{
    QFETCH(bool, loggedInBefore);
    QFETCH(QString, why);
    QFETCH(AccountSession::State, stateAfter);
    QSignalSpy started(m_page->grabRun(), &GrabRunEngine::runStarted);
    QStringList notices;
    connect(m_page->timedStartBar(), &TimedStartBar::notice, this, [&](const QString& text) { notices << text; });
    m_site->endAllSessions();
    m_site->addAccount(kAccount, QStringLiteral("changed-elsewhere"));
    if (!loggedInBefore) {
        AccountSession::instance()->reset();
        WebBrowserClick::destroyAll();
    }

    const QTime time = scheduleIn(20000, 0, 0);
    if (!time.isValid())
        QSKIP("too close to midnight");
    const QString failed = QStringLiteral("每日定时抢购没有开始：%1").arg(why);
    QTRY_VERIFY2_WITH_TIMEOUT(notice() == failed, qPrintable(notice() + '\n' + scheduleLog()), 180000);
    QCOMPARE(notices.first(),
        QStringLiteral("每日定时抢购现在还不能开始：%1。到点前登录好、备好商品，仍会按时开始").arg(why));
    QVERIFY2(LogCapture::lines().contains(QStringLiteral("run_notice 自定义抢购：每日定时抢购没有开始 %1").arg(why)),
        qPrintable(LogCapture::lines().join('\n')));
    // The end of the case before may still be on its way to the phone: the notice is looked for.
    const QString title = QStringLiteral("自定义抢购：每日定时抢购没有开始");
    QTRY_VERIFY_WITH_TIMEOUT(phoneNotice(title).has_value(), 30000);
    QCOMPARE(phoneNotice(title)->queryValue(QStringLiteral("s")), why);
    QCOMPARE(states(), QStringList {GrabTab::scheduledStartFailedState()});
    // Past the time nothing has started.
    QTest::qWait(2000);
    QCOMPARE(started.size(), 0);
    QCOMPARE(clicks(), 0);
    QCOMPARE(AccountSession::instance()->state(), stateAfter);
    QVERIFY(m_page->timedStartBar()->nextStartLabel()->text().startsWith(QStringLiteral("下次抢购：明天 ")));
}

void TestScheduledGrab::refusedThenMadeReadyBeforeTheTime_data()
{
    QTest::addColumn<bool>("enumerated");
    QTest::newRow("saved password refused, then 登录 by hand") << false;
    QTest::newRow("empty enumerated table, then a collection") << true;
}

// The ready check minutes before the time finds the start cannot happen (the saved password is
// refused; the enumerated table is empty). The user then logs in by hand (collects and ticks rows)
// before the time: the start is ready again and the run starts at the time, recorded as a daily start.
void TestScheduledGrab::refusedThenMadeReadyBeforeTheTime()
{
    QFETCH(bool, enumerated);
    std::unique_ptr<EnumQiangPage> enumPage;
    std::unique_ptr<CLoginWeb> panel;
    GrabTab* tab = m_page.get();
    if (enumerated) {
        enumPage = std::make_unique<EnumQiangPage>();
        tab = enumPage.get();
        QCOMPARE(tab->model()->rowCount(), 0);
    } else {
        // The panel lets go of the login it finds: logged out, with a saved password the site refuses.
        panel = std::make_unique<CLoginWeb>();
        m_site->endAllSessions();
        m_site->addAccount(kAccount, QStringLiteral("changed-elsewhere"));
    }
    TimedStartBar* bar = tab->timedStartBar();
    QStringList events;
    connect(bar, &TimedStartBar::notice, this, [&](const QString& text) { events << text; });
    qint64 startedOnSite = 0;
    connect(tab->grabRun(), &GrabRunEngine::runStarted, this, [&] {
        startedOnSite = bar->siteClock()->siteNowMs();
        events << QStringLiteral("run");
        tab->pauseRunNow();
    });
    QSignalSpy ended(tab->grabRun(), &GrabRunEngine::runEnded);
    RunWatchdog watchdog([tab] { tab->pauseRunNow(); }, 240000);

    const QTime time = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + 25000).time();
    if (time < QTime(0, 5) || time > QTime(23, 55))
        QSKIP("too close to midnight");
    DailySchedule schedule;
    schedule.enabled = true;
    schedule.time = QTime(time.hour(), time.minute(), time.second());
    const Settings::Key key = enumerated ? Settings::EnumSchedule : Settings::ZiSchedule;
    Settings::instance().set(key, schedule.toText());
    const auto off = qScopeGuard([key] { Settings::instance().set(key, QString()); });
    const QString why = enumerated ? QStringLiteral("请检查是否采集到或是否选择商品")
                                   : QStringLiteral("用保存的密码登录没有成功，网站不接受这个账号或密码");
    QTRY_VERIFY2_WITH_TIMEOUT(bar->schedule()->refusedWhy() == why, qPrintable(scheduleLog()), 60000);
    const qint64 startSiteMs = bar->schedule()->nextStartSiteMs();
    if (bar->siteClock()->siteNowMs() > startSiteMs - 3000)
        QSKIP("the ready check ended too close to the time on this machine");

    if (enumerated) {
        const QList<const DemoProduct*> products
            = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, 1);
        enumPage->parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
        QCOMPARE(enumPage->model()->rowCount(), 1);
        enumPage->slotQuanXuan();
    } else {
        panel->findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(kAccount);
        panel->findChild<QLineEdit*>(QStringLiteral("passwdEdit"))->setText(QStringLiteral("changed-elsewhere"));
        panel->findChild<QPushButton*>()->click();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(bar->schedule()->isReady(), qPrintable(scheduleLog()), 30000);
    QVERIFY(bar->siteClock()->siteNowMs() < startSiteMs);
    QTRY_VERIFY2_WITH_TIMEOUT(ended.size() == 1, qPrintable(events.join(", ") + '\n' + scheduleLog()), 60000);
    QVERIFY2(startedOnSite >= startSiteMs - bar->siteClock()->uncertaintyMs(),
        qPrintable(QStringLiteral("started %1 ms early").arg(startSiteMs - startedOnSite)));
    QCOMPARE(events,
        (QStringList {QStringLiteral("每日定时抢购现在还不能开始：%1。到点前登录好、备好商品，仍会按时开始").arg(why),
            QStringLiteral("每日定时抢购已准备好，到点开始"), QStringLiteral("run")}));
    const QStringList recorded = states();
    QCOMPARE(recorded.count(GrabTab::scheduledStartState()), 1);
    QVERIFY(!recorded.contains(GrabTab::scheduledStartFailedState()));
}

// Enter in the time field with 每天 on sets the daily start to that time and starts nothing else:
// at the time one run starts, the daily one with its limit, and no one-shot countdown beside it.
void TestScheduledGrab::enterWithDailyOnStartsOnlyTheDailyStart()
{
    TimedStartBar* bar = m_page->timedStartBar();
    QSignalSpy started(m_page->grabRun(), &GrabRunEngine::runStarted);
    QSignalSpy ended(m_page->grabRun(), &GrabRunEngine::runEnded);
    QSignalSpy failed(bar, &TimedStartBar::scheduledStartFailed);
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); }, 240000);
    // On, an hour from now, one pass a run.
    if (!scheduleIn(3600 * 1000, 0, 1).isValid())
        QSKIP("too close to midnight");
    QVERIFY(bar->dailyCheckBox()->isChecked());
    const QTime time = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + 20000).time();
    if (time < QTime(0, 5) || time > QTime(23, 55))
        QSKIP("too close to midnight");
    const QString text = QTime(time.hour(), time.minute(), time.second()).toString(QStringLiteral("HH:mm:ss"));
    bar->timeEdit()->setFocus();
    bar->timeEdit()->setText(text);
    QTest::keyClick(bar->timeEdit(), Qt::Key_Return);
    QVERIFY(!bar->countdown()->isActive());
    QCOMPARE(
        DailySchedule::fromText(Settings::instance().get(Settings::ZiSchedule).toString()).time.toString("HH:mm:ss"),
        text);

    QTRY_VERIFY2_WITH_TIMEOUT(ended.size() == 1, qPrintable(scheduleLog()), 60000);
    // Ended by the daily limit, and nothing more started at the time.
    QCOMPARE(notice(), QStringLiteral("每日定时抢购已运行 1 轮，已停止"));
    QTest::qWait(2000);
    QCOMPARE(started.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(clicks(), 1);
    QCOMPARE(states().count(GrabTab::scheduledStartState()), 1);
    QVERIFY(!states().contains(GrabTab::scheduledStartFailedState()));
}

// Both tabs' daily starts set to the same second: only one run can go at a time, which is said when
// the second one is set, not at the time.
void TestScheduledGrab::sameSecondOnBothTabsIsSaid()
{
    EnumQiangPage enumPage;
    QStringList said;
    connect(enumPage.timedStartBar(), &TimedStartBar::notice, this, [&](const QString& text) { said << text; });
    const QTime time = scheduleIn(3600 * 1000, 0, 0);
    if (!time.isValid())
        QSKIP("too close to midnight");
    const auto off = qScopeGuard([] { Settings::instance().set(Settings::EnumSchedule, QString()); });
    DailySchedule schedule;
    schedule.enabled = true;
    schedule.time = time.addSecs(1);
    Settings::instance().set(Settings::EnumSchedule, schedule.toText());
    QCOMPARE(said, QStringList());
    // Moved onto the custom page's second, on one of its days.
    MessageBoxes::clearShown();
    schedule.time = time;
    schedule.days = 1 << (QDate::currentDate().dayOfWeek() - 1);
    Settings::instance().set(Settings::EnumSchedule, schedule.toText());
    const QString text = QStringLiteral(
        "另一页的每日定时抢购也在 %1 开始，两个抢购不能同时运行，到时只会开始其中一个。请改成不同的时间。")
                             .arg(time.toString(QStringLiteral("HH:mm:ss")));
    QCOMPARE(said, QStringList {text});
    QVERIFY(EnumPageFixture::messageTexts().join(' ').contains(text));
    // A change of its limits is not said again; another day of the week no longer takes it.
    schedule.stopAfterPasses = 3;
    Settings::instance().set(Settings::EnumSchedule, schedule.toText());
    QCOMPARE(said.size(), 1);
    QVERIFY(ScheduledStart::sharingSecondWith(enumPage.timedStartBar()->schedule()));
    DailySchedule zi = DailySchedule::fromText(Settings::instance().get(Settings::ZiSchedule).toString());
    zi.days = DailySchedule::kEveryDay & ~schedule.days;
    Settings::instance().set(Settings::ZiSchedule, zi.toText());
    QVERIFY(!ScheduledStart::sharingSecondWith(enumPage.timedStartBar()->schedule()));
}

void TestScheduledGrab::loginJustBeforeTheStart_data()
{
    QTest::addColumn<bool>("daily");
    QTest::newRow("one-shot timed start") << false;
    QTest::newRow("daily start") << true;
}

// 登录 clicked on the login panel two seconds before the start, on a site that takes three seconds
// to answer the login: at the time the start waits for the login (said on the status line) while
// the login goes on, and the run starts once it has ended and applies.
void TestScheduledGrab::loginJustBeforeTheStart()
{
    QFETCH(bool, daily);
    TimedStartBar* bar = m_page->timedStartBar();
    AccountSession* session = AccountSession::instance();
    CLoginWeb panel;
    panel.findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(kAccount);
    panel.findChild<QLineEdit*>(QStringLiteral("passwdEdit"))->setText(kPassword);
    QPushButton* loginButton = panel.findChild<QPushButton*>();
    QCOMPARE(loginButton->text(), QStringLiteral("登录"));
    loginButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), AccountSession::State::LoggedIn, 30000);

    QStringList events;
    connect(bar, &TimedStartBar::notice, this, [&](const QString& text) {
        if (text.startsWith(QStringLiteral("定时已到，正在等待登录完成")))
            events << QStringLiteral("waits");
    });
    // The session outlives the case: its connection ends with the case's own context.
    QObject scope;
    connect(session, &AccountSession::stateChanged, &scope, [&](AccountSession::State state) {
        if (state == AccountSession::State::LoggedIn)
            events << QStringLiteral("logged in");
    });
    connect(m_page->grabRun(), &GrabRunEngine::runStarted, this, [&] { events << QStringLiteral("run"); });
    QSignalSpy ended(m_page->grabRun(), &GrabRunEngine::runEnded);
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); }, 240000);
    RunTrigger pause([this] { return clicks() >= 1; }, [this] { m_page->pauseRunNow(); });

    QTime time;
    if (daily) {
        time = scheduleIn(20000, 0, 1);
        if (!time.isValid())
            QSKIP("too close to midnight");
        QVERIFY(bar->schedule()->isActive());
    } else {
        time = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + 6000).time();
        if (time < QTime(0, 0, 10))
            QSKIP("too close to midnight");
        time = QTime(time.hour(), time.minute(), time.second());
        bar->timeEdit()->setText(time.toString(QStringLiteral("HH:mm:ss")));
        bar->startButton()->click();
        QVERIFY(bar->countdown()->isActive());
    }
    // Two seconds before the time (the site's clock is the machine's here).
    const qint64 at = QDateTime(QDate::currentDate(), time).toMSecsSinceEpoch();
    QTimer login;
    login.setSingleShot(true);
    connect(&login, &QTimer::timeout, this, [&] {
        m_site->setAnswerDelay(QStringLiteral("/login"), 3000);
        loginButton->click();
    });
    login.start(int(qMax<qint64>(0, at - 2000 - Clock::nowMs())));

    QTRY_VERIFY2_WITH_TIMEOUT(ended.size() == 1,
        qPrintable(events.join(", ") + '\n' + EnumPageFixture::messageTexts().join(" / ") + '\n' + scheduleLog()),
        120000);
    QCOMPARE(events, (QStringList {"waits", "logged in", "run"}));
    QVERIFY(pause.fired());
    QVERIFY(clicks() >= 1);
    // The login ended the wait, well before its bound.
    QVERIFY2(!LogCapture::lines().filter(QStringLiteral("timed_start_login_waited 1 ")).isEmpty(),
        qPrintable(scheduleLog()));
    QVERIFY(!EnumPageFixture::messageTexts().join(' ').contains(QStringLiteral("请先登录")));
}

// The program was not running at a daily start's time: the start it had planned is kept in the
// configuration file and said at the next start, as other starts that did not happen are.
void TestScheduledGrab::startMissedWhileStoppedIsSaid()
{
    const QTime time = scheduleIn(3600 * 1000, 0, 0);
    if (!time.isValid())
        QSKIP("too close to midnight");
    ScheduledStart* schedule = m_page->timedStartBar()->schedule();
    QTRY_VERIFY_WITH_TIMEOUT(!schedule->nextStartText().startsWith(QStringLiteral("正在校对")), 30000);
    QCOMPARE(
        Settings::instance().get(Settings::ZiScheduleDue).toString(), QString::number(schedule->nextStartSiteMs()));

    // The program ends; its planned start passes an hour before the next start of the program.
    m_page.reset();
    const qint64 missed = (QDateTime::currentMSecsSinceEpoch() - 3600 * 1000) / 1000 * 1000;
    Settings::instance().set(Settings::ZiScheduleDue, QString::number(missed));
    m_page = std::make_unique<ZiQiangPage>();
    const QString why = QStringLiteral("到点时程序没有运行，错过了开始时间");
    QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("每日定时抢购没有开始：%1").arg(why), 30000);
    QCOMPARE(states(), QStringList {GrabTab::scheduledStartFailedState()});
    const QString title = QStringLiteral("自定义抢购：每日定时抢购没有开始");
    QTRY_VERIFY_WITH_TIMEOUT(phoneNotice(title).has_value(), 30000);
    QCOMPARE(phoneNotice(title)->queryValue(QStringLiteral("s")), why);
    // Said once: the next start is planned and kept.
    QTRY_COMPARE_WITH_TIMEOUT(Settings::instance().get(Settings::ZiScheduleDue).toString(),
        QString::number(m_page->timedStartBar()->schedule()->nextStartSiteMs()), 30000);
    QVERIFY(m_page->timedStartBar()->schedule()->nextStartSiteMs() > missed);
}

// The machine slept across the one-shot countdown's time: no run starts late; it is said as the
// daily starts that do not happen are (status line, desktop and phone notice, history line).
void TestScheduledGrab::countdownSleptThroughIsSaid()
{
    TimedStartBar* bar = m_page->timedStartBar();
    QSignalSpy started(m_page->grabRun(), &GrabRunEngine::runStarted);
    const QTime time = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + 15000).time();
    if (time < QTime(0, 5) || time > QTime(23, 55))
        QSKIP("too close to midnight");
    bar->timeEdit()->setText(QTime(time.hour(), time.minute(), time.second()).toString(QStringLiteral("HH:mm:ss")));
    bar->startButton()->click();
    QVERIFY(bar->countdown()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->countdown()->isWaitingForClock(), 30000);
    // Two minutes of sleep: the machine's clocks and the site's move on together.
    m_site->setClockOffset(120000);
    Clock::sleepForTests(120000);
    const auto back = qScopeGuard([this] { m_site->setClockOffset(0); });
    const QString why = QStringLiteral("到点时电脑处于休眠，错过了开始时间");
    QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("定时抢购没有开始：%1").arg(why), 30000);
    QCOMPARE(bar->countdownLabel()->text(), QStringLiteral("定时抢购没有开始：%1").arg(why));
    QCOMPARE(states(), QStringList {GrabTab::timedStartFailedState()});
    QVERIFY(LogCapture::lines().contains(QStringLiteral("run_notice 自定义抢购：定时抢购没有开始 %1").arg(why)));
    const QString title = QStringLiteral("自定义抢购：定时抢购没有开始");
    QTRY_VERIFY_WITH_TIMEOUT(phoneNotice(title).has_value(), 30000);
    QCOMPARE(phoneNotice(title)->queryValue(QStringLiteral("s")), why);
    QTest::qWait(1000);
    QCOMPARE(started.size(), 0);
    QCOMPARE(clicks(), 0);
}

KORVEL_WEB_TEST_MAIN(TestScheduledGrab)
#include "test_scheduled_grab.moc"

void TestScheduledGrab::siteDownWhileGettingReady_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("downMs");
    QTest::addColumn<int>("how");
    QTest::addColumn<qint64>("ahead");
    QTest::addColumn<bool>("starts");
    QTest::newRow("logged in, 503 minutes before")
        << true << 15000 << int(DemoSite::Down::Unavailable) << qint64(25000) << true;
    QTest::newRow("logged out, site back before the time")
        << false << 8000 << int(DemoSite::Down::Refused) << qint64(45000) << true;
    QTest::newRow("logged out, 503 past the time")
        << false << 60000 << int(DemoSite::Down::Unavailable) << qint64(25000) << false;
}

// The site does not answer while the daily start gets ready. A login that stands is kept and the
// run starts at the time; a login that is missing is tried again while there is time, and only a
// site still silent at the time means the start cannot happen.
void TestScheduledGrab::siteDownWhileGettingReady()
{
    QFETCH(bool, loggedIn);
    QFETCH(int, downMs);
    QFETCH(int, how);
    QFETCH(qint64, ahead);
    QFETCH(bool, starts);
    QStringList events;
    connect(m_page->timedStartBar(), &TimedStartBar::notice, this, [&](const QString& text) { events << text; });
    connect(m_page->grabRun(), &GrabRunEngine::runStarted, this, [&] { events << QStringLiteral("run"); });
    QSignalSpy ended(m_page->grabRun(), &GrabRunEngine::runEnded);
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); }, 240000);
    RunTrigger pause([this] { return clicks() >= 1; }, [this] { m_page->pauseRunNow(); });
    if (!loggedIn) {
        AccountSession::instance()->reset();
        WebBrowserClick::destroyAll();
        QCOMPARE(AccountSession::instance()->state(), AccountSession::State::LoggedOut);
    }
    m_site->setDown(downMs, DemoSite::Down(how));
    const QTime time = scheduleIn(ahead, 0, 0);
    if (!time.isValid())
        QSKIP("too close to midnight");
    const QString failed = QStringLiteral("每日定时抢购没有开始：网站没有回应，无法确认登录");
    QTRY_VERIFY2_WITH_TIMEOUT(
        ended.size() == 1 || notice() == failed, qPrintable(events.join(", ") + '\n' + scheduleLog()), 180000);
    if (starts) {
        QVERIFY2(ended.size() == 1, qPrintable(events.join(", ") + '\n' + scheduleLog()));
        QVERIFY(pause.fired());
        QCOMPARE(events.last(), QStringLiteral("run"));
        const QString said = loggedIn ? QStringLiteral("网站没有回应，无法确认登录；到点仍按现有登录开始抢购")
                                      : QStringLiteral("网站没有回应，10 秒后再试登录…");
        QVERIFY2(events.contains(said), qPrintable(events.join(", ")));
        QCOMPARE(states().count(GrabTab::scheduledStartState()), 1);
        QCOMPARE(AccountSession::instance()->state(), AccountSession::State::LoggedIn);
    } else {
        QVERIFY2(events.count(QStringLiteral("网站没有回应，10 秒后再试登录…")) >= 1, qPrintable(events.join(", ")));
        QCOMPARE(states(), QStringList {GrabTab::scheduledStartFailedState()});
        QTest::qWait(2000);
        QVERIFY(!events.contains(QStringLiteral("run")));
        QCOMPARE(clicks(), 0);
    }
}

void TestScheduledGrab::freshCollectionBeforeTheStart_data()
{
    QTest::addColumn<bool>("listsAnswer");
    QTest::newRow("lists answer") << true;
    QTest::newRow("list pages fail") << false;
}

// The enumerated page's daily start may collect its rows afresh while getting ready: the table then
// holds what the list's page holds now, all ticked, when the run starts. When no list page comes
// back, the rows before stay and the run applies for them.
void TestScheduledGrab::freshCollectionBeforeTheStart()
{
    QFETCH(bool, listsAnswer);
    EnumQiangPage page;
    // Offered where the rows come from the site's lists, not on the custom page.
    QVERIFY(!page.timedStartBar()->scheduleRow()->collectCheckBox()->isHidden());
    QVERIFY(m_page->timedStartBar()->scheduleRow()->collectCheckBox()->isHidden());
    // The table before: one product that is not on the list's first page.
    const QList<int> ids = m_site->productIds();
    QVERIFY(ids.size() > m_site->productsPerPage());
    const DemoProduct* old = nullptr;
    for (const DemoProduct& product : m_site->catalog().products()) {
        if (product.id == ids.last())
            old = &product;
    }
    QVERIFY(old);
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), {old})));
    page.slotQuanXuan();
    QCOMPARE(page.model()->rowCount(), 1);
    const QString oldLink = page.model()->row(0).link;
    if (!listsAnswer)
        m_site->setFailure(QStringLiteral("/list"), DemoSite::Failure::Status);

    // What the table holds when the run starts; the run is paused at once.
    QStringList linksAtStart;
    bool allTicked = false;
    connect(page.grabRun(), &GrabRunEngine::runStarted, &page, [&] {
        for (const ProductRow& row : page.model()->rows())
            linksAtStart << row.link;
        allTicked = !linksAtStart.isEmpty();
        for (const ProductRow& row : page.model()->rows())
            allTicked = allTicked && row.checked;
        page.pauseRunNow();
    });
    QSignalSpy ended(page.grabRun(), &GrabRunEngine::runEnded);
    RunWatchdog watchdog([&page] { page.pauseRunNow(); }, 240000);
    const QTime time = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + 20000).time();
    if (time < QTime(0, 5) || time > QTime(23, 55))
        QSKIP("too close to midnight");
    DailySchedule schedule;
    schedule.enabled = true;
    schedule.time = QTime(time.hour(), time.minute(), time.second());
    schedule.collectFirst = true;
    Settings::instance().set(Settings::EnumSchedule, schedule.toText());
    const auto off = qScopeGuard([] { Settings::instance().set(Settings::EnumSchedule, QString()); });
    QVERIFY(page.timedStartBar()->scheduleRow()->collectCheckBox()->isChecked());

    QTRY_VERIFY2_WITH_TIMEOUT(ended.size() == 1, qPrintable(scheduleLog()), 120000);
    if (listsAnswer) {
        // The first list page's products (those the page collects), the one before gone.
        QVERIFY(linksAtStart.size() > 1 && linksAtStart.size() <= m_site->productsPerPage());
        QVERIFY(!linksAtStart.contains(oldLink));
        QVERIFY2(LogCapture::lines().contains(QStringLiteral("schedule_collected %1").arg(linksAtStart.size())),
            qPrintable(scheduleLog()));
    } else {
        QCOMPARE(linksAtStart, QStringList {oldLink});
        QVERIFY2(LogCapture::lines().contains(QStringLiteral("schedule_collect_failed 1")), qPrintable(scheduleLog()));
    }
    QVERIFY(allTicked);
}
