// The grab run of the custom-link page with a real, logged-in browser driver against the demo site.

#include "browser/BrowserTestSupport.h"
#include "grab/ZiPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "grab/ZiQiangPage.h"
#include "history/ApplyHistory.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "run/SiteClock.h"
#include "run/TimedStart.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Used for the login, for the site's click counts and for the account expected in the history
// records.
const QString kAccount = QStringLiteral("demo");

// Ends a run that a test failed to stop, so a failure never hangs the test.
class Watchdog : public RunWatchdog
{
public:
    // Stops the run through pauseRunNow(), without the question that the pause button asks, so it
    // needs no queued answer. The page has to outlive the watchdog; here the page lives until
    // cleanup() and the watchdog only until its test returns.
    explicit Watchdog(ZiQiangPage* page)
        : RunWatchdog([page] { page->pauseRunNow(); })
    { }
};

} // namespace

// One browser driver is logged in for the whole class and handed to the account session again
// before each test. The page, its database and the log capture are new for each test, while the
// site is shared and keeps captions, so a test sets the captions its checks depend on.
class TestZiGrabRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statesFollowCaptions_data();
    void statesFollowCaptions();
    void unwritableHistoryDuringRun();
    void timedStartRunsLikeTheGrabButton();
    void timedStartCancelledAndRefused();
    void optionToggledDuringRun();
    void pausedWhileIdle();
    void tableClearedDuringRun();
    void closingEndsRun();

private:
    // One row per link, added through the page's own add flow.
    void addLinks(const QStringList& links);
    // Reads through the model, so the tests see the text, colour and font that the table would
    // show, not the page's internal state.
    QVariant data(int row, int column, int role) const { return m_page->model()->index(row, column).data(role); }
    QString cell(int row, int column) const { return data(row, column, Qt::DisplayRole).toString(); }
    // Pauses through the pause button (answered Yes) once `condition` holds.
    std::unique_ptr<RunTrigger> pauseWhen(std::function<bool()> condition)
    {
        // The answer is queued at the moment of the click, so no earlier question can use it up.
        // Callers keep the returned trigger to ask fired() after the run, which tells a confirmed
        // pause from a run that ended in another way.
        return std::make_unique<RunTrigger>(std::move(condition), [this] {
            MessageBoxes::queueQuestionAnswer(true);
            m_page->pauseButton()->click();
        });
    }
    // A failed QVERIFY in here returns from this helper only; the test is still marked as failed,
    // but the caller carries on with its next line.
    void verifyIdle()
    {
        QVERIFY(!m_page->isGrabbing());
        for (QPushButton* button : {m_page->addButton(), m_page->deleteButton(), m_page->clearButton(),
                                    m_page->grabButton(), m_page->pauseButton()})
            QVERIFY(button->isEnabled());
    }

    DemoSiteFixture m_site;
    // Created once in initTestCase() and kept through every cleanup(), because init() adopts the
    // same driver again.
    WebBrowserClick* m_driver = nullptr;
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<ZiQiangPage> m_page;
    std::unique_ptr<LogCapture> m_log;
};

void TestZiGrabRun::initTestCase()
{
    QVERIFY(m_site.isRunning());
    m_driver = new WebBrowserClick;
    m_driver->setLoginUrl(m_site->loginUrl());
    // The spy is connected before login() is called, so the success signal cannot be missed.
    QSignalSpy success(m_driver, &WebBrowserClick::sigLoginSucess);
    m_driver->login(kAccount, QStringLiteral("demo123"));
    QTRY_COMPARE_WITH_TIMEOUT(success.size(), 1, 30000);
}

void TestZiGrabRun::init()
{
    m_fx = std::make_unique<ZiPageFixture>();
    // These globals take the place of the settings a normal start would supply and point the
    // program at the demo site. They are set before the page is built.
    G_LOGIN_URL = m_site->loginUrl();
    G_ALL_GOODS_URL = m_site->listUrl();
    G_WAIT_SEC = 0;
    // The driver logged in above is the account's login.
    AccountSession::instance()->adoptDrivers({m_driver}, kAccount);
    QVERIFY(m_fx->openDatabase());
    m_page = std::make_unique<ZiQiangPage>();
    // Adopting the login and building the page are over here. Requests are forgotten and the log
    // capture starts last, so the exact counts in the tests leave out this setup.
    m_site.resetRecords();
    m_log = std::make_unique<LogCapture>();
}

void TestZiGrabRun::cleanup()
{
    // Undone in reverse order: the page goes before the fixture that opened its database.
    // Resetting the session leaves the driver usable for the next init().
    m_log.reset();
    m_page.reset();
    m_fx.reset();
    AccountSession::instance()->reset();
}

// Expects an empty table, since the final check compares the row count with this list alone; call
// it once per test with all links. The answer is queued before each click, and a link is finished
// before the next one is added, so row i belongs to links.at(i).
void TestZiGrabRun::addLinks(const QStringList& links)
{
    for (const QString& link : links) {
        MessageBoxes::queueTextAnswer(link);
        m_page->addButton()->click();
        // The link's row fills as its page and picture come.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 30000);
    }
    QCOMPARE(m_page->model()->rowCount(), links.size());
}

void TestZiGrabRun::statesFollowCaptions_data()
{
    QTest::addColumn<int>("jianlou");
    QTest::newRow("pick-up option off") << 0;
    QTest::newRow("pick-up option on") << 1;
}

// Runs one pass over eight products whose captions lead to different results, then compares the
// table, the history, the site's clicks and the log with the same list of cases. The pick-up
// option changes the outcome of two cases.
void TestZiGrabRun::statesFollowCaptions()
{
    QFETCH(int, jianlou);
    m_page->jianLouCheckBox()->setChecked(jianlou == 1);

    struct Case
    {
        QString caption;     // empty: a product page without an apply button
        QString applyState;
        QString productState;
        // Whether the site must have counted a click. It is false only for the page that has no
        // button to press.
        bool clicked;
    };
    const bool on = jianlou == 1;
    // The order matters: case i is also table row i and history record i. With the option off,
    // "还有机会" and the page without a button end as "失败" with "活动结束"; with it on, both stay in the
    // run as "正在申请(第1次)" with "还有机会".
    const QList<Case> cases = {
        {"已申请", "待申请", "已申请", true}, // any other caption leaves the row as it was
        {"即将上线", "即将上线(检测第1次)", "即将上线", true},
        {"活动结束", "继续抢购(第1次)", "活动结束", true},
        {"还有机会", on ? "正在申请(第1次)" : "失败", on ? "还有机会" : "活动结束", true},
        {"", on ? "正在申请(第1次)" : "失败", on ? "还有机会" : "活动结束", false},
        {"抢购中 剩余3份", "正在抢购(第1次)", "已抢购", true},
        {"抢购成功", "正在抢购(第1次)", "已抢购", true},
        {"我要抢购", "正在抢购(第1次)", "我要抢购", true},
    };
    const QList<int> ids = m_site->productIds();
    QStringList links;
    // The index also picks the product id, so the id at the place of the case without a button is
    // simply left unused.
    for (int i = 0; i < cases.size(); ++i) {
        if (cases.at(i).caption.isEmpty()) {
            m_site->setPage("/zi/nobutton.html", "<html><body><p>没有按钮</p></body></html>");
            links << m_site->baseUrl().toString() + "/zi/nobutton.html";
        } else {
            m_site->setCaption(ids.at(i), cases.at(i).caption);
            links << m_site->productUrl(ids.at(i));
        }
    }
    addLinks(links);
    m_site.resetRecords();
    QVERIFY(ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks()));

    // Paused while the last row's page loads, so the run makes exactly one pass.
    const QString lastPath = QUrl(links.last()).path();
    Watchdog watchdog(m_page.get());
    // Fires on the request for the last page, when the apply of that row is already under way. The
    // row is finished and no second pass begins, which is why the checks below can ask for pass 1
    // and a single click.
    auto pause = pauseWhen([&] { return m_site->requestCount(lastPath) > 0; });
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(m_page->grabRun()));
    QVERIFY(pause->fired());
    verifyIdle();
    QVERIFY(!m_page->pauseRequested());

    QList<ApplyRecord> records = ApplyHistory::instance()->load();
    // Reversed to bring the records into the order of the table rows.
    std::reverse(records.begin(), records.end());
    QCOMPARE(records.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const Case& expected = cases.at(i);
        // The confirmed pause replaced the running states ("...(第1次)"); "待申请" and "失败" stay.
        const bool running = expected.applyState.endsWith(QStringLiteral("次)"));
        // The table and the history differ on purpose: for "我要抢购" the cell reads "已暂停" after the
        // pause, while the record keeps "正在抢购(第1次)" as the apply wrote it.
        QCOMPARE(cell(i, ZiQiangPage::ColApplyState), running ? QStringLiteral("已暂停") : expected.applyState);
        QCOMPARE(cell(i, ZiQiangPage::ColProductState), expected.productState);
        // The tooltip has to be the plain text converted to HTML, so that characters with a
        // meaning in markup are shown as they are.
        QCOMPARE(ProductTable::stateToolTip(m_page->model()->index(i, ZiQiangPage::ColProductState)),
            Qt::convertFromPlainText(expected.productState, Qt::WhiteSpaceNormal));

        // The history holds what the apply read and wrote.
        const bool changed = expected.applyState != QStringLiteral("待申请");
        const ApplyRecord& record = records.at(i);
        QCOMPARE(record.tab, QStringLiteral("自定义抢购"));
        QCOMPARE(record.account, kAccount);
        QCOMPARE(record.link, cell(i, ZiQiangPage::ColLink));
        QCOMPARE(record.title, cell(i, ZiQiangPage::ColTitle));
        QCOMPARE(record.caption, expected.caption);
        // An apply that changed nothing is still recorded, with its caption but with empty states.
        // That is the first case, where the row stays at "待申请".
        QCOMPARE(record.applyState, changed ? expected.applyState : QString());
        QCOMPARE(record.productState, changed ? expected.productState : QString());
        QCOMPARE(record.pass, 1);
        // The first row is left out because its caption changes no state, so the run gives it no
        // result colour. In the others "还有机会" is blue and not bold, any other product state red
        // and bold.
        if (i > 0) {
            const bool blue = expected.productState == QStringLiteral("还有机会");
            QVERIFY2(data(i, ZiQiangPage::ColProductState, Qt::ForegroundRole).value<QColor>()
                    == (blue ? QColor(0, 0, 204) : QColor(255, 0, 0)),
                qPrintable(QString::number(i)));
            QCOMPARE(data(i, ZiQiangPage::ColProductState, Qt::FontRole).value<QFont>().bold(), !blue);
            QVERIFY(data(i, ZiQiangPage::ColApplyState, Qt::FontRole).value<QFont>().bold());
        }
        if (expected.clicked)
            QCOMPARE(m_site->clickCount(ids.at(i), kAccount), 1);
    }
    // Eight cases, one of them without a button, make seven clicks.
    QCOMPARE(m_site->totalClicks(), cases.size() - 1);

    // Every page was loaded once with the changing time parameter.
    QCOMPARE(m_site->requestCount("/item/"), cases.size() - 1);
    // The page without a button lies under /zi/, so the /item/ count above is seven and this wider
    // filter finds all eight.
    const QStringList pages = m_site->requestedPaths().filter(QRegularExpression("^/(item|zi)/"));
    QCOMPARE(pages.size(), cases.size());
    // The time is followed directly by one or two more digits, with no separator, as in
    // "?time=09:05:0712".
    for (const QString& path : pages)
        QVERIFY2(path.contains(QRegularExpression("\\?time=\\d\\d:\\d\\d:\\d\\d\\d{1,2}$")), qPrintable(path));

    const QStringList ended = m_log->lines().filter("already_sucess");
    // With the option off, the two cases that end as "失败" are logged as finished, "还有机会" first;
    // with it on, neither is.
    QCOMPARE(ended.size(), on ? 0 : 2);
    if (!on)
        QVERIFY(ended.first().contains(links.at(3)));
    QCOMPARE(m_log->lines().filter("getstrgetstr").size(), cases.size());
}

// A history that cannot be written loses its records; the run goes on and says so once, without a box.
void TestZiGrabRun::unwritableHistoryDuringRun()
{
    const QList<int> ids = m_site->productIds();
    m_site->setCaption(ids.at(0), "我要抢购");
    addLinks({m_site->productUrl(ids.at(0))});
    QVERIFY(ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks()));
    // Every write fails as on a full disk.
    QSqlQuery fault(ApplyHistory::instance()->database());
    // SQLite runs this trigger before each insert and refuses it, while reading the table still
    // works. The history is thus open and readable but cannot take a record.
    QVERIFY(fault.exec("create trigger fail_insert before insert on tbApplyLog begin "
                       "select raise(abort, 'database or disk is full'); end"));
    m_site.resetRecords();
    // Adding the link already went through a message box; without this the count of one box at the
    // end would be wrong.
    MessageBoxes::clearShown();

    Watchdog watchdog(m_page.get());
    // Three clicks on a single row mean three passes, so the run has gone on after records were
    // refused.
    auto pause = pauseWhen([&] { return m_site->clickCount(ids.at(0), kAccount) >= 3; });
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(m_page->grabRun()));
    QVERIFY(pause->fired());
    verifyIdle();
    QVERIFY(m_site->clickCount(ids.at(0), kAccount) >= 3);
    // Called before the notice and the log are read, so that records still waiting have been
    // tried. It reports success even though they were lost.
    QVERIFY(ApplyHistory::instance()->flush());
    QCOMPARE(m_page->runStatusPanel()->noticeLabel()->text(), ApplyHistoryRecorder::lostMessage());
    // Several records were refused, yet the failure is logged once per run, not once per record.
    QCOMPARE(m_log->lines().filter("apply_log_write_fail").size(), 1);
    // Only the pause question was asked.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Question);
    QVERIFY(fault.exec("drop trigger fail_insert"));
    // Still empty after the trigger is dropped: the refused records are given up, not written
    // later.
    QVERIFY(ApplyHistory::instance()->load().isEmpty());
}

// At the set time of the site's clock (2.5 s ahead of the machine) the run starts as by the grab button.
void TestZiGrabRun::timedStartRunsLikeTheGrabButton()
{
    const QList<int> ids = m_site->productIds();
    m_site->setCaption(ids.at(0), "我要抢购");
    addLinks({m_site->productUrl(ids.at(0))});
    m_site->setClockOffset(2500);
    // The site is shared by the tests, so the offset must be taken back even when a failed check
    // returns early.
    auto resetClock = qScopeGuard([this] { m_site->setClockOffset(0); });
    m_site.resetRecords();
    MessageBoxes::clearShown();

    TimedStartBar* bar = m_page->timedStartBar();
    QCOMPARE(bar->startButton()->text(), QStringLiteral("定时抢购"));
    // The run may start inside any wait from here on: the pause and the watchdog are set first.
    Watchdog watchdog(m_page.get());
    qint64 runStartedAt = 0;
    connect(m_page->grabRun(), &GrabRunEngine::runStarted, this,
        [&] { runStartedAt = QDateTime::currentMSecsSinceEpoch(); });
    auto pause = pauseWhen([&] { return m_site->clickCount(ids.at(0), kAccount) >= 1; });

    // The field holds whole seconds, so the target is cut down to one. If the machine reads
    // 10:00:00.700, the site reads 10:00:03.200, and adding 8 s gives 10:00:11.200, cut to
    // 10:00:11.000. The start is thus a little over 7 to 8 s ahead, which leaves time to measure
    // the site's clock.
    const qint64 target = (QDateTime::currentMSecsSinceEpoch() + 2500 + 8000) / 1000 * 1000;
    const QString text = QDateTime::fromMSecsSinceEpoch(target).time().toString(QStringLiteral("HH:mm:ss"));
    bar->timeEdit()->setText(text);
    bar->startButton()->click();
    QVERIFY(bar->countdown()->isActive());
    // No day is said before the site's clock is measured.
    QCOMPARE(bar->countdownLabel()->text(), QStringLiteral("正在校对网站时间…"));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->countdown()->isWaitingForClock(), 20000);
    // "0:00:" is hours and minutes: less than a minute is left, and the seconds are not compared
    // because they keep changing.
    QVERIFY(bar->countdownLabel()->text().startsWith(QStringLiteral("将于 %1 开始抢购，还剩 0:00:").arg(text)));
    QVERIFY(!bar->timeEdit()->isEnabled());

    // The run starts by itself later, so the test first waits for the pause to fire and only then
    // for the page to be idle.
    QTRY_VERIFY_WITH_TIMEOUT(pause->fired(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isGrabbing(), 30000);
    verifyIdle();
    QVERIFY(bar->siteClock()->usesSiteTime());
    QVERIFY(bar->clockLabel()->text().startsWith(QStringLiteral("网站时间 比本机 快 ")));
    QVERIFY(runStartedAt > 0);
    // The firing time is on the machine's clock, and adding the offset turns it into site time.
    // For a target of 10:00:11.000 the countdown should fire at 10:00:08.500 on the machine, give
    // or take 50 ms.
    const qint64 startedOnSiteClock = bar->countdown()->firedAtMachineMs() + 2500;
    QVERIFY2(qAbs(startedOnSiteClock - target) <= 50,
        qPrintable(QStringLiteral("started %1 ms from the set time").arg(startedOnSiteClock - target)));
    QVERIFY(runStartedAt >= bar->countdown()->firedAtMachineMs());
    QCOMPARE(cell(0, ZiQiangPage::ColApplyState), QStringLiteral("已暂停"));
    QVERIFY(bar->countdownLabel()->text().startsWith(QStringLiteral("已于 ")));
    QVERIFY(bar->timeEdit()->isEnabled());
}

void TestZiGrabRun::timedStartCancelledAndRefused()
{
    addLinks({m_site->productUrl(m_site->productIds().at(0))});
    m_site.resetRecords();
    TimedStartBar* bar = m_page->timedStartBar();
    MessageBoxes::clearShown();

    // Letters, 25:00 and blanks: a clear message, no countdown.
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("25:00"), QStringLiteral("  ")}) {
        bar->timeEdit()->setText(bad);
        bar->startButton()->click();
        QVERIFY(!bar->countdown()->isActive());
        QCOMPARE(MessageBoxes::shown().last().text, ZiPageFixture::wrapped(TimedStart::parseTime(bad).error));
    }
    // One box for each bad entry. The count is the base for the steps below: it must stay at 3
    // through the cancelling and reach 4 with the login message.
    QCOMPARE(MessageBoxes::shown().size(), 3);

    // "暂停" cancels a countdown without its pause question; so does a second click.
    const QString later = QDateTime::currentDateTime().addSecs(3600).time().toString(QStringLiteral("HH:mm:ss"));
    // An hour ahead, so the countdown cannot run out while it is being cancelled.
    bar->timeEdit()->setText(later);
    bar->startButton()->click();
    QVERIFY(bar->countdown()->isActive());
    // No answer is queued here, and the box count staying at 3 shows that no question was asked.
    m_page->pauseButton()->click();
    QVERIFY(!bar->countdown()->isActive());
    QVERIFY(!m_page->pauseRequested());
    QCOMPARE(MessageBoxes::shown().size(), 3);
    QCOMPARE(bar->countdownLabel()->text(), QStringLiteral("定时抢购已取消"));
    // Started again after a cancel, then cancelled by the same button, so a cancelled countdown
    // does not block a new one.
    bar->startButton()->click();
    QVERIFY(bar->countdown()->isActive());
    bar->startButton()->click();
    QVERIFY(!bar->countdown()->isActive());
    QCOMPARE(m_site->requestCount("/item/"), 0);

    // Not logged in: at the time, the grab button's own check answers.
    AccountSession::instance()->reset();
    bar->timeEdit()->setText(QDateTime::currentDateTime().addSecs(2).time().toString(QStringLiteral("HH:mm:ss")));
    // The time is accepted and the countdown starts although nobody is logged in; the login is
    // looked at when the time comes. The box may follow a moment after the countdown ends, so both
    // are waited for.
    bar->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!bar->countdown()->isActive(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 4, 10000);
    QCOMPARE(MessageBoxes::shown().last().text, ZiPageFixture::wrapped(QStringLiteral("请先登录，再抢购。")));
}

// The option is read while the run goes, not fixed at its start. In pass 1 it is off and row 0
// becomes "失败"; the trigger then ticks the box, and pass 2 takes the row up again as "正在申请(第2次)",
// which fires the pause.
void TestZiGrabRun::optionToggledDuringRun()
{
    const QList<int> ids = m_site->productIds();
    m_site->setCaption(ids.at(0), "还有机会");
    m_site->setCaption(ids.at(1), "我要抢购");
    // A link that has a query already gets a second "?" before the time.
    addLinks({m_site->productUrl(ids.at(0)), m_site->productUrl(ids.at(1)) + "?from=zi"});
    m_page->jianLouCheckBox()->setChecked(false);

    Watchdog watchdog(m_page.get());
    RunTrigger toggle([&] { return cell(0, ZiQiangPage::ColApplyState) == QStringLiteral("失败"); },
                   [&] { m_page->jianLouCheckBox()->setChecked(true); });
    auto pause = pauseWhen([&] { return cell(0, ZiQiangPage::ColApplyState) == QStringLiteral("正在申请(第2次)"); });
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(m_page->grabRun()));
    QVERIFY(toggle.fired() && pause->fired());
    verifyIdle();
    QCOMPARE(cell(0, ZiQiangPage::ColProductState), QString("还有机会"));
    QCOMPARE(G_ZI_JIANLOU, 1);
    // The link's own "?from=zi" stays as it was and the time is added behind it.
    QVERIFY(m_site->requestedPaths().filter(QRegularExpression("^/item/\\d+\\.html\\?from=zi\\?time=")).size() >= 1);
}

void TestZiGrabRun::pausedWhileIdle()
{
    addLinks({m_site->productUrl(m_site->productIds().at(0))});
    m_site.resetRecords();
    MessageBoxes::queueQuestionAnswer(true);
    m_page->pauseButton()->click();
    // Answered yes with no run going: there is nothing to pause, and no request is left for the next run.
    QVERIFY(!m_page->pauseRequested());
    // Waits for a changed state as well as a request, so the pause comes after the first apply has
    // written its result. The run getting this far shows that the earlier click on pause did not
    // stop it.
    auto pause = pauseWhen([&] { return m_site->requestCount("/item/") >= 1 && cell(0, ZiQiangPage::ColApplyState) != QString("待申请"); });
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(m_page->grabRun()));
    QVERIFY(pause->fired());
    verifyIdle();
    QVERIFY(!m_page->pauseRequested());
}

void TestZiGrabRun::tableClearedDuringRun()
{
    const QList<int> ids = m_site->productIds();
    addLinks({m_site->productUrl(ids.at(0)), m_site->productUrl(ids.at(1))});
    m_site.resetRecords();

    // Cleared while the first page is loading: its result has no row left, and the run ends.
    Watchdog watchdog(m_page.get());
    // The slot is called directly, not through the clear button, so the rows vanish in the middle
    // of an apply whatever state the button is in.
    RunTrigger clear([&] { return m_site->requestCount("/item/") > 0; }, [&] { m_page->slotClearAllZiLink(); });
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(m_page->grabRun()));
    QVERIFY(clear.fired());
    verifyIdle();
    QCOMPARE(m_page->model()->rowCount(), 0);
    // The run ended because no row was left, not through a pause.
    QVERIFY(!m_page->pauseRequested());
}

void TestZiGrabRun::closingEndsRun()
{
    const QList<int> ids = m_site->productIds();
    m_site->setCaption(ids.at(0), "我要抢购");
    addLinks({m_site->productUrl(ids.at(0)), m_site->productUrl(ids.at(1))});
    m_site.resetRecords();

    Watchdog watchdog(m_page.get());
    // Closed while the first page loads: that apply finishes, the next row is not started.
    RunTrigger close([&] { return m_site->requestCount("/item/") > 0; }, [] { AppShutdown::markClosing(); });
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(m_page->grabRun()));
    QVERIFY(close.fired());
    QVERIFY(!m_page->isGrabbing());
    // The running state stays in the cell: closing ends the run without the confirmed pause that
    // would have written "已暂停".
    QCOMPARE(cell(0, ZiQiangPage::ColApplyState), QString("正在抢购(第1次)"));
    QCOMPARE(m_site->clickCount(ids.at(1), kAccount), 0);
    QCOMPARE(cell(1, ZiQiangPage::ColApplyState), QString("待申请"));
}

KORVEL_WEB_TEST_MAIN(TestZiGrabRun)
#include "test_zi_grab_run.moc"
