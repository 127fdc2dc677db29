// Three applies in flight at once (同时申请商品数 3) on the enumerated page, a real login against the
// demo site: a timed start whose pages are ready before its second; what may happen while a wave of
// applies is out (a pause, a row removed, the table cleared, a logout, the site's sessions ended, an
// outage); a won product told once although every pass applies for it again.

#include "bench/ProcessMemory.h"
#include "browser/BrowserTestSupport.h"
#include "grab/ZiPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/SessionKeeper.h"
#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "grab/EnumQiangPage.h"
#include "grab/TimedStartBar.h"
#include "kit/Clock.h"
#include "run/DailySchedule.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"
#include "run/ProductRowModel.h"
#include "run/ScheduledStart.h"
#include "run/SiteOutage.h"
#include "run/TimedStart.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

const QString kAccount = QStringLiteral("wave");
const QString kPassword = QStringLiteral("wave123");
constexpr int kPages = 3;

} // namespace

class TestParallelWaves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timedStartWithPagesReady_data();
    void timedStartWithPagesReady();
    void eventDuringAWave_data();
    void eventDuringAWave();
    void wonProductToldOnce();

private:
    // The first `count` products that can be applied for, each with its own caption from `captions`
    // (the catalog's when empty), as ticked rows of the page.
    QList<const DemoProduct*> fill(int count, const QStringList& captions = {});
    int clicks(const DemoProduct* product) { return m_site->clickCount(product->id, kAccount); }
    int productRequests() { return m_site->requestCount(QStringLiteral("/item/")); }

    DemoSiteFixture m_site;
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<EnumQiangPage> m_page;
    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_data;
    int m_case = 0;
};

void TestParallelWaves::initTestCase()
{
    QVERIFY(m_site.isRunning());
    m_site->addAccount(kAccount, kPassword);
}

void TestParallelWaves::init()
{
    m_fx = std::make_unique<ZiPageFixture>();
    QVERIFY(ZiPageFixture::useSite(m_site.site(), m_data.filePath(QString::number(++m_case)), kAccount, kPassword));
    G_PARALLEL_APPLIES = kPages;
    m_page = std::make_unique<EnumQiangPage>();
    // Logged in as the login panel does it, through the account's owner: a logout retires the browser.
    AccountSession* session = AccountSession::instance();
    session->reset();
    WebBrowserClick* driver = session->beginLogin(kAccount);
    driver->setLoginUrl(m_site->loginUrl());
    QVERIFY(loginAndWait(*driver, kAccount, kPassword));
    QVERIFY(session->loginSucceeded(driver));
    m_site.resetRecords();
    m_log = std::make_unique<LogCapture>();
}

void TestParallelWaves::cleanup()
{
    for (const DemoProduct& product : m_site->catalog().products())
        m_site->setCaption(product.id, product.caption);
    m_site->clearAnswerRules();
    m_log.reset();
    m_page.reset();
    AccountSession::instance()->reset();
    WebBrowserClick::destroyAll();
    m_fx.reset();
    AppPaths::setAppDataBaseForTests(QString());
    G_PARALLEL_APPLIES = 1;
    QVERIFY(!GrabRunLock::instance()->activeRun());
    QVERIFY(!SessionKeeper::instance()->isRenewing());
}

QList<const DemoProduct*> TestParallelWaves::fill(int count, const QStringList& captions)
{
    const QList<const DemoProduct*> products
        = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, count);
    for (int i = 0; i < products.size(); ++i)
        m_site->setCaption(products.at(i)->id, captions.value(i, QStringLiteral("我要抢购")));
    m_page->parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    m_page->slotQuanXuan();
    return products;
}

void TestParallelWaves::timedStartWithPagesReady_data()
{
    QTest::addColumn<bool>("daily");
    QTest::newRow("one-shot timed start") << false;
    QTest::newRow("daily start") << true;
}

// A timed start a few seconds ahead: before its second every apply page has loaded the site's
// light page (its renderer runs, its connection is open), so at the second no renderer is started
// and each of the first wave's requests goes over a connection opened before the second.
void TestParallelWaves::timedStartWithPagesReady()
{
    QFETCH(bool, daily);
    const QList<const DemoProduct*> products = fill(kPages);
    QCOMPARE(products.size(), kPages);
    // The light page takes a round trip of a real site: on loopback each answer would come before
    // the next page asks, and the pages would share one connection.
    m_site->setAnswerDelay(QStringLiteral("/robots.txt"), 100);
    // Only the login's own page has a renderer yet (the browsers of earlier cases have gone).
    QTRY_COMPARE_WITH_TIMEOUT(ProcessMemory::renderers(), 1, 30000);

    TimedStartBar* bar = m_page->timedStartBar();
    // Far enough ahead for the site's clock to be measured (and, for a daily start, the login made
    // sure of) on a busy machine; the demo site's clock is the machine's.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch((Clock::nowMs() + (daily ? 15000 : 9000)) / 1000 * 1000);
    if (at.time() < QTime(0, 0, 30))
        QSKIP("too close to midnight");
    if (daily) {
        DailySchedule schedule;
        schedule.enabled = true;
        schedule.time = at.time();
        Settings::instance().set(Settings::EnumSchedule, schedule.toText());
        QVERIFY(bar->schedule()->isActive());
    } else {
        bar->timeEdit()->setText(at.time().toString(QStringLiteral("HH:mm:ss")));
        bar->startButton()->click();
        QVERIFY(bar->countdown()->isActive());
    }

    GrabRunEngine* run = m_page->grabRun();
    int renderersAtPass = -1;
    connect(run, &GrabRunEngine::passStarted, this, [&](int pass) {
        if (pass == 1)
            renderersAtPass = ProcessMemory::renderers();
    });
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); });
    RunTrigger pause([&] { return clicks(products.last()) >= 1; }, [this] { m_page->pauseRunNow(); });
    QTRY_VERIFY_WITH_TIMEOUT(run->isRunning(), 30000);
    QVERIFY(waitForRunEnd(run));
    QVERIFY(pause.fired());

    const qint64 second = daily ? bar->schedule()->lastStartSiteMs() : bar->countdown()->targetSiteMs();
    QCOMPARE(second, at.toMSecsSinceEpoch());
    if (daily)
        Settings::instance().set(Settings::EnumSchedule, DailySchedule().toText());
    const QList<DemoSite::SeenRequest> seen = m_site->requestLog();
    auto log = [&] {
        QStringList lines;
        for (const DemoSite::SeenRequest& request : seen)
            lines << QStringLiteral("%1 #%2.%3 %4")
                         .arg(request.atMs - second)
                         .arg(request.connection)
                         .arg(request.onConnection)
                         .arg(request.target);
        return lines.join(QLatin1Char('\n'));
    };
    QList<DemoSite::SeenRequest> light;
    QList<DemoSite::SeenRequest> wave;
    for (const DemoSite::SeenRequest& request : seen) {
        if (request.target.startsWith(QLatin1String("/robots.txt")))
            light << request;
        else if (request.target.startsWith(QLatin1String("/item/")) && wave.size() < kPages)
            wave << request;
    }
    QCOMPARE(wave.size(), kPages);
    QStringList late;
    for (const DemoSite::SeenRequest& request : std::as_const(wave)) {
        late << QString::number(request.atMs - second);
        // Never before the second, and over a connection that carried a request before it.
        QVERIFY(request.atMs >= second);
        const bool openBefore = std::any_of(seen.cbegin(), seen.cend(), [&](const DemoSite::SeenRequest& earlier) {
            return earlier.connection == request.connection && earlier.atMs < second;
        });
        QVERIFY2(
            openBefore, qPrintable(request.target + QStringLiteral(" on a connection opened at the second\n") + log()));
    }
    // No renderer was started for the wave: the pages' ones ran before the second.
    QCOMPARE(renderersAtPass, kPages);
    QVERIFY(ProcessMemory::renderers() <= renderersAtPass);
    // Each page loaded the light page before the second.
    QCOMPARE(light.size(), kPages);
    for (const DemoSite::SeenRequest& request : std::as_const(light))
        QVERIFY2(
            request.atMs < second, qPrintable(QStringLiteral("%1 ms after the second").arg(request.atMs - second)));
    qInfo("first wave asked of the site %s ms after the second", qPrintable(late.join(QLatin1String(", "))));
}

void TestParallelWaves::eventDuringAWave_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<GrabRunEngine::EndReason>("end");
    QTest::addColumn<QList<int>>("clicked"); // per product
    QTest::addColumn<int>("logins"); // login forms sent during the run
    QTest::addColumn<int>("rows"); // rows left in the table
    // The wave's three applies finish; the fourth row is not applied for.
    QTest::newRow("pause") << "pause" << GrabRunEngine::Paused << QList<int> {1, 1, 1, 0} << 0 << 4;
    // The removed row's click still happens, but its outcome lands on no row; the run goes on.
    QTest::newRow("row removed") << "remove row" << GrabRunEngine::Paused << QList<int> {1, 1, 1, 1} << 0 << 3;
    QTest::newRow("table cleared") << "clear" << GrabRunEngine::RowsGone << QList<int> {1, 1, 1, 0} << 0 << 0;
    // The applies in flight are cancelled with the browser: their pages never load.
    QTest::newRow("logout") << "logout" << GrabRunEngine::LoggedOut << QList<int> {0, 0, 0, 0} << 0 << 4;
    // Every page of the wave finds a visitor's page: one renewal for all, then each again.
    QTest::newRow("sessions ended") << "end sessions" << GrabRunEngine::Paused << QList<int> {1, 1, 1, 1} << 1 << 4;
    // The wave's connections are reset: a hold, then the same rows again.
    QTest::newRow("outage") << "outage" << GrabRunEngine::Paused << QList<int> {1, 1, 1, 1} << 0 << 4;
}

void TestParallelWaves::eventDuringAWave()
{
    QFETCH(QString, event);
    QFETCH(GrabRunEngine::EndReason, end);
    QFETCH(QList<int>, clicked);
    QFETCH(int, logins);
    QFETCH(int, rows);
    // Each product answers with a caption of its own: an outcome on the wrong row shows.
    const QStringList captions = {QStringLiteral("我要抢购"), QStringLiteral("即将上线"), QStringLiteral("活动结束"),
        QStringLiteral("抢购中，请稍候")};
    // The product states the captions mean.
    const QStringList states = {
        QStringLiteral("我要抢购"), QStringLiteral("即将上线"), QStringLiteral("活动结束"), QStringLiteral("已抢购")};
    const QList<const DemoProduct*> products = fill(4, captions);
    QCOMPARE(products.size(), 4);
    // The product pages answer a second late: the wave is out together.
    for (const DemoProduct* product : products)
        m_site->setAnswerDelay(QStringLiteral("/item/%1.html").arg(product->id), 1000);
    GrabRunEngine* run = m_page->grabRun();
    ProductRowModel* model = m_page->model();
    QSignalSpy ended(run, &GrabRunEngine::runEnded);
    QSignalSpy holds(run->siteOutage(), &SiteOutage::started);
    QSignalSpy holdsEnded(run->siteOutage(), &SiteOutage::ended);
    // In flight until the event: an outage's hold drops its rows without an outcome.
    int inFlight = 0;
    int mostInFlight = 0;
    bool acted = false;
    connect(run, &GrabRunEngine::rowApplying, this, [&] {
        if (!acted)
            mostInFlight = qMax(mostInFlight, ++inFlight);
    });
    connect(run, &GrabRunEngine::applyResult, this, [&] { --inFlight; });

    auto act = [&] {
        acted = true;
        if (event == QLatin1String("pause"))
            m_page->pauseButton()->click();
        else if (event == QLatin1String("remove row"))
            model->removeRows(1, 1);
        else if (event == QLatin1String("clear"))
            m_page->clearButton()->click();
        else if (event == QLatin1String("logout"))
            AccountSession::instance()->logout();
        else if (event == QLatin1String("outage"))
            m_site->setDown(3000, DemoSite::Down::Refused);
    };
    // The sessions end as the wave goes out: every page of it is a visitor's.
    if (event == QLatin1String("end sessions"))
        connect(
            run, &GrabRunEngine::rowApplying, this, [this] { m_site->endAllSessions(); }, Qt::SingleShotConnection);
    RunTrigger during([&] { return productRequests() == kPages && inFlight == kPages; }, act);
    // A run that goes on is paused once the last product has been applied for.
    RunTrigger pause([&] { return clicks(products.last()) >= 1; }, [this] { m_page->pauseRunNow(); });
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); }, 180000);
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(run));
    QVERIFY(event == QLatin1String("end sessions") || during.fired());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), end);
    QCOMPARE(mostInFlight, kPages);

    QList<int> counted;
    for (const DemoProduct* product : products)
        counted << clicks(product);
    QCOMPARE(counted, clicked);
    QCOMPARE(int(m_site->loginPosts().size()), logins);
    QCOMPARE(holds.size(), event == QLatin1String("outage") ? 1 : 0);
    QCOMPARE(holdsEnded.size(), holds.size());
    if (!holdsEnded.isEmpty())
        QVERIFY(holdsEnded.first().at(3).toBool()); // the site answered again
    QCOMPARE(model->rowCount(), rows);
    // Each row left shows its own product's caption, or none when its apply never came back.
    for (int row = 0; row < model->rowCount(); ++row) {
        const int product = event == QLatin1String("remove row") && row >= 1 ? row + 1 : row;
        const QString shown = model->row(row).productState.text;
        if (clicked.at(product) > 0)
            QCOMPARE(shown, states.at(product));
        else
            QVERIFY2(!states.mid(1).contains(shown), qPrintable(shown));
    }
    QVERIFY(m_page->grabButton()->isEnabled());
}

// Two won products among four, three passes with three applies in flight: each won product told
// once for the run.
void TestParallelWaves::wonProductToldOnce()
{
    G_NOTIFY = 1;
    const QList<const DemoProduct*> products = fill(4,
        {QStringLiteral("抢购成功"), QStringLiteral("我要抢购"), QStringLiteral("抢购成功"),
            QStringLiteral("我要抢购")});
    QCOMPARE(products.size(), 4);
    RunWatchdog watchdog([this] { m_page->pauseRunNow(); });
    RunTrigger pause([&] { return clicks(products.last()) >= 3; }, [this] { m_page->pauseRunNow(); });
    m_page->grabButton()->click();
    QVERIFY(waitForRunEnd(m_page->grabRun()));
    QVERIFY(pause.fired());

    for (int row = 0; row < 4; ++row) {
        QVERIFY(clicks(products.at(row)) >= 3);
        const QString told = QStringLiteral("run_notice 已抢购（枚举抢购） ") + EnumPageFixture::cell(*m_page, row, 0);
        const QStringList lines = m_log->lines();
        QCOMPARE(int(std::count(lines.cbegin(), lines.cend(), told)), row % 2 == 0 ? 1 : 0);
    }
}

KORVEL_WEB_TEST_MAIN(TestParallelWaves)
#include "test_parallel_waves.moc"
