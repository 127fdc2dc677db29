// A grab run that meets an outage of the site holds, asks the site again, says why on the status line
// and the tray, records the outage once and goes on where it stopped. Both pages, a logged-in
// browser against the demo site, the site made unreachable by stopping it or by server errors.

#include "browser/BrowserTestSupport.h"
#include "grab/ZiPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/NoticeServer.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "browser/BrowserControl.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "grab/RunStatusPanel.h"
#include "grab/ZiQiangPage.h"
#include "history/ApplyHistory.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunFollower.h"
#include "run/GrabRunLock.h"
#include "run/PhoneNoticeSender.h"
#include "run/PhoneNotices.h"
#include "run/RunNotices.h"
#include "run/SiteOutage.h"
#include "ui/RunTray.h"

#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("demo");

// The whole site: refused, reset connections, 503 for everything. (Product pages that fail while the
// site answers are no outage: productPagesFailing.)
enum class Outage { Refused, Reset, Unavailable };

} // namespace

class TestSiteOutage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void siteDownReasons_data();
    void siteDownReasons();
    void probeAnswers_data();
    void probeAnswers();
    void probeSchedule_data();
    void probeSchedule();
    void streakAndResumePosition();

    void holdAndResume_data();
    void holdAndResume();
    void productPagesFailing_data();
    void productPagesFailing();
    void siteWithoutButtons_data();
    void siteWithoutButtons();
    void pauseDuringHold_data();
    void pauseDuringHold();
    void wonProductAcrossLongOutage_data();
    void wonProductAcrossLongOutage();

private:
    // The page of the row's tab ("enum" or "zi"), filled with the three products.
    GrabTab* fillTab(const QString& tab);
    void start(const QString& tab);
    // Runs `action` once, when the first outcome of the run's first row is in the model.
    void downAfterFirstResult(GrabTab* page, std::function<void()> action);
    void siteDown(Outage outage);
    void siteUp(Outage outage);
    QStringList productStates(GrabTab* page) const;
    QList<ApplyRecord> records();

    DemoSiteFixture m_site;
    WebBrowserClick* m_driver = nullptr;
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<EnumQiangPage> m_enum;
    std::unique_ptr<ZiQiangPage> m_zi;
    std::unique_ptr<LogCapture> m_log;
    QList<const DemoProduct*> m_products;
};

void TestSiteOutage::initTestCase()
{
    QVERIFY(m_site.isRunning());
    m_driver = new WebBrowserClick;
    m_driver->setLoginUrl(m_site->loginUrl());
    QSignalSpy success(m_driver, &WebBrowserClick::sigLoginSucess);
    m_driver->login(kAccount, QStringLiteral("demo123"));
    QTRY_COMPARE_WITH_TIMEOUT(success.size(), 1, 30000);
}

void TestSiteOutage::init()
{
    m_fx = std::make_unique<ZiPageFixture>();
    G_ALL_GOODS_URL = m_site->listUrl();
    G_WAIT_SEC = 0;
    G_NOTIFY = 1;
    // The driver logged in above is the account's login.
    AccountSession::instance()->adoptDrivers({m_driver}, kAccount);
    QVERIFY(m_fx->openDatabase());
    QVERIFY(ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks()));
    m_enum = std::make_unique<EnumQiangPage>();
    m_zi = std::make_unique<ZiQiangPage>();
    m_products = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, 3);
    QCOMPARE(m_products.size(), 3);
    for (const DemoProduct* product : qAsConst(m_products))
        m_site->setCaption(product->id, QStringLiteral("我要抢购"));
    m_site.resetRecords();
    m_log = std::make_unique<LogCapture>();
}

void TestSiteOutage::cleanup()
{
    m_site->clearAnswerRules(); // ends an outage as well
    for (const DemoProduct* product : qAsConst(m_products))
        m_site->setCaption(product->id, product->caption);
    m_log.reset();
    m_zi.reset();
    m_enum.reset();
    ApplyHistory::instance()->close();
    m_fx.reset();
    AccountSession::instance()->reset();
    G_NOTICE_URL.clear();
    QVERIFY(!GrabRunLock::instance()->activeRun());
}

GrabTab* TestSiteOutage::fillTab(const QString& tab)
{
    if (tab == QLatin1String("enum")) {
        m_enum->parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), m_products)));
        m_enum->slotQuanXuan();
        return m_enum.get();
    }
    for (const DemoProduct* product : qAsConst(m_products)) {
        MessageBoxes::queueTextAnswer(m_site->productUrl(product->id));
        m_zi->addButton()->click();
    }
    m_site.resetRecords();
    return m_zi.get();
}

void TestSiteOutage::start(const QString& tab)
{
    GrabTab* page = tab == QLatin1String("enum") ? static_cast<GrabTab*>(m_enum.get()) : m_zi.get();
    page->grabButton()->click();
    QVERIFY(waitForRunEnd(page->grabRun()));
}

void TestSiteOutage::downAfterFirstResult(GrabTab* page, std::function<void()> action)
{
    auto done = std::make_shared<bool>(false);
    connect(page->grabRun(), &GrabRunEngine::applyResult, this,
        [done, action](const QPersistentModelIndex& row, const ApplyOutcome& outcome) {
            if (*done || outcome.pass != 1 || row.row() != 0)
                return;
            *done = true;
            action();
        });
}

void TestSiteOutage::siteDown(Outage outage)
{
    constexpr int kLongerThanAnyTest = 600000;
    switch (outage) {
    case Outage::Refused:
        m_site->setDown(kLongerThanAnyTest, DemoSite::Down::Refused);
        break;
    case Outage::Reset:
        m_site->setDown(kLongerThanAnyTest, DemoSite::Down::Reset);
        break;
    case Outage::Unavailable:
        m_site->setDown(kLongerThanAnyTest, DemoSite::Down::Unavailable);
        break;
    }
}

void TestSiteOutage::siteUp(Outage)
{
    m_site->setDown(0);
}

QStringList TestSiteOutage::productStates(GrabTab* page) const
{
    QStringList states;
    const ProductRowModel* model = page->model();
    for (int row = 0; row < model->rowCount(); ++row)
        states << model->row(row).applyState.text + QLatin1Char('|') + model->row(row).productState.text;
    return states;
}

QList<ApplyRecord> TestSiteOutage::records()
{
    if (!ApplyHistory::instance()->flush())
        return {};
    return ApplyHistory::instance()->load();
}

// Only failures of the site itself make an outage: a missing page or a refused certificate is that
// page's own.
void TestSiteOutage::siteDownReasons_data()
{
    QTest::addColumn<int>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("503") << int(QWebEngineLoadingInfo::HttpStatusCodeDomain) << 503 << "HTTP 503";
    QTest::newRow("500") << int(QWebEngineLoadingInfo::HttpStatusCodeDomain) << 500 << "HTTP 500";
    QTest::newRow("404") << int(QWebEngineLoadingInfo::HttpStatusCodeDomain) << 404 << "";
    QTest::newRow("refused") << int(QWebEngineLoadingInfo::ConnectionErrorDomain) << -102 << "连接被拒绝";
    QTest::newRow("reset") << int(QWebEngineLoadingInfo::ConnectionErrorDomain) << -101 << "连接被中断";
    QTest::newRow("empty answer") << int(QWebEngineLoadingInfo::HttpErrorDomain) << -324 << "连接被中断";
    QTest::newRow("timed out") << int(QWebEngineLoadingInfo::ConnectionErrorDomain) << -118 << "连接超时";
    QTest::newRow("unknown host") << int(QWebEngineLoadingInfo::DnsErrorDomain) << -105 << "找不到网站";
    QTest::newRow("certificate") << int(QWebEngineLoadingInfo::CertificateErrorDomain) << -202 << "";
    QTest::newRow("blocked") << int(QWebEngineLoadingInfo::InternalErrorDomain) << -20 << "";
}

void TestSiteOutage::siteDownReasons()
{
    QFETCH(int, domain);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QCOMPARE(BrowserControl::siteDownReason(QWebEngineLoadingInfo::ErrorDomain(domain), code), reason);
}

// A page that came whole, a redirect elsewhere or an error of the page below 500 is the site
// answering; a cut body, a broken connection, a redirect loop or junk is no answer.
void TestSiteOutage::probeAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("networkError");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("failure");
    const QByteArray page = "<html><body>列表</body></html>";
    const qint64 none = -1;
    QTest::newRow("200 whole") << 200 << 0 << false << page << qint64(page.size()) << ""
                               << "";
    QTest::newRow("200 whole, no length") << 200 << 0 << false << page << none << ""
                                          << "";
    QTest::newRow("200 cut short of its length") << 200 << 0 << false << page.left(12) << qint64(page.size()) << ""
                                                 << "没有完整收到";
    QTest::newRow("200 cut, no length") << 200 << 0 << false << page.left(12) << none << ""
                                        << "没有完整收到";
    QTest::newRow("200 reset in the body")
        << 200 << int(QNetworkReply::RemoteHostClosedError) << false << page.left(12) << none << ""
        << "没有完整收到";
    QTest::newRow("200 empty") << 200 << 0 << false << QByteArray() << none << ""
                               << "没有完整收到";
    QTest::newRow("200 junk") << 200 << 0 << false << QByteArray("\x1f\x8b\x08 PK") << none << ""
                              << "页面无法识别";
    QTest::newRow("302 elsewhere") << 302 << 0 << false << QByteArray() << none << "http://127.0.0.1/login"
                                   << "";
    QTest::newRow("302 to itself") << 302 << 0 << false << QByteArray() << none << "http://127.0.0.1/list"
                                   << "跳转循环";
    QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError) << false << page << none << ""
                         << "";
    QTest::newRow("503") << 503 << int(QNetworkReply::ServiceUnavailableError) << false << page << none << ""
                         << "HTTP 503";
    QTest::newRow("refused") << 0 << int(QNetworkReply::ConnectionRefusedError) << false << QByteArray() << none << ""
                             << "连接被拒绝";
    QTest::newRow("closed") << 0 << int(QNetworkReply::RemoteHostClosedError) << false << QByteArray() << none << ""
                            << "连接被中断";
    QTest::newRow("timed out") << 0 << int(QNetworkReply::OperationCanceledError) << true << QByteArray() << none << ""
                               << "没有应答";
}

void TestSiteOutage::probeAnswers()
{
    QFETCH(int, status);
    QFETCH(int, networkError);
    QFETCH(bool, timedOut);
    QFETCH(QByteArray, body);
    QFETCH(qint64, length);
    QFETCH(QString, location);
    QFETCH(QString, failure);
    FetchResult probe;
    probe.url = QStringLiteral("http://127.0.0.1/list");
    probe.httpStatus = status;
    probe.networkError = networkError;
    probe.timedOut = timedOut;
    probe.body = body;
    probe.contentLength = length;
    probe.location = location;
    QCOMPARE(SiteOutage::probeFailure(probe), failure);
}

void TestSiteOutage::probeSchedule_data()
{
    QTest::addColumn<qint64>("outageMs");
    QTest::addColumn<int>("previousMs");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("first") << qint64(0) << 0 << 1000;
    QTest::newRow("within two minutes") << qint64(119000) << 1000 << 1000;
    QTest::newRow("after two minutes") << qint64(121000) << 1000 << 2000;
    QTest::newRow("doubling") << qint64(125000) << 2000 << 4000;
    QTest::newRow("capped") << qint64(600000) << 16000 << 30000;
    QTest::newRow("stays capped") << qint64(900000) << 30000 << 30000;
}

void TestSiteOutage::probeSchedule()
{
    QFETCH(qint64, outageMs);
    QFETCH(int, previousMs);
    QFETCH(int, delayMs);
    QCOMPARE(SiteOutage::probeDelayMs(outageMs, previousMs), delayMs);
}

// Failures of three different products in a row are a streak; an answer in between lets the
// earlier ones through; the run goes on at the streak's first row when it began in the same pass.
void TestSiteOutage::streakAndResumePosition()
{
    SiteOutage watch;
    auto failed = [](int pass, int position) {
        SiteOutage::HeldOutcome held;
        held.pass = pass;
        held.position = position;
        held.outcome.siteDown = QStringLiteral("HTTP 503");
        held.row.link = QStringLiteral("http://127.0.0.1/item/%1.html").arg(position);
        return held;
    };
    QVERIFY(!watch.holdBack(failed(1, 0), 8));
    QVERIFY(!watch.holdBack(failed(1, 1), 8));
    QCOMPARE(watch.takeHeldBack().size(), 2); // an answer came
    QVERIFY(!watch.hasHeldBack());

    QVERIFY(!watch.holdBack(failed(2, 3), 8));
    QVERIFY(!watch.holdBack(failed(2, 4), 8));
    QVERIFY(watch.holdBack(failed(2, 5), 8));
    QCOMPARE(watch.resumePosition(2), 3);

    watch.takeHeldBack();
    QVERIFY(!watch.holdBack(failed(4, 7), 8));
    QVERIFY(!watch.holdBack(failed(5, 0), 8));
    QVERIFY(watch.holdBack(failed(5, 1), 8));
    QCOMPARE(watch.resumePosition(5), 0);

    // One product failing again and again is its own trouble; a pass of fewer products than the
    // streak needs makes one of them all.
    watch.takeHeldBack();
    QVERIFY(!watch.holdBack(failed(6, 2), 8));
    QVERIFY(!watch.holdBack(failed(7, 2), 8));
    QVERIFY(!watch.holdBack(failed(8, 2), 8));
    QVERIFY(watch.holdBack(failed(8, 3), 2));
    watch.takeHeldBack();
    QVERIFY(watch.holdBack(failed(9, 0), 1));
}

void TestSiteOutage::holdAndResume_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("outage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("enum, refused") << "enum" << int(Outage::Refused) << "连接被拒绝";
    QTest::newRow("enum, reset") << "enum" << int(Outage::Reset) << "连接被中断";
    QTest::newRow("enum, 503") << "enum" << int(Outage::Unavailable) << "HTTP 503";
    QTest::newRow("zi, refused") << "zi" << int(Outage::Refused) << "连接被拒绝";
    QTest::newRow("zi, 503") << "zi" << int(Outage::Unavailable) << "HTTP 503";
}

// The run holds without touching a row, says why on the status line and in the tray, writes one record of
// the outage and goes on in the same pass once the site answers.
void TestSiteOutage::holdAndResume()
{
    QFETCH(QString, tab);
    QFETCH(int, outage);
    QFETCH(QString, reason);
    GrabTab* page = fillTab(tab);
    GrabRunEngine* run = page->grabRun();
    SiteOutage* watch = run->siteOutage();
    RunTray tray({[] {}, [] {}, [] {}});

    QSignalSpy started(watch, &SiteOutage::started);
    QSignalSpy ended(watch, &SiteOutage::ended);
    QStringList statesBefore;
    QStringList statesAfter;
    int passAtHold = 0;
    int passesDuringHold = 0;
    QString statusLine;
    QString trayTip;
    QList<ApplyRecord> recordsDuringHold;
    int waits = 0;
    connect(run, &GrabRunEngine::passStarted, this, [&] {
        if (watch->isWaiting())
            ++passesDuringHold;
    });
    connect(watch, &SiteOutage::started, this, [&] { passAtHold = run->pass(); });
    connect(watch, &SiteOutage::waiting, this, [&](const QString& text) {
        if (++waits != 3)
            return;
        // Read once every follower of the countdown has had it.
        QTimer::singleShot(0, this, [&, text] {
            statusLine = page->runStatusPanel()->progressLabel()->text();
            trayTip = tray.toolTip();
            QCOMPARE(statusLine, text);
            for (const ApplyRecord& record : records()) {
                if (record.applyState == QStringLiteral("网站无法访问"))
                    recordsDuringHold << record;
            }
            siteUp(Outage(outage));
        });
    });
    connect(watch, &SiteOutage::ended, this, [&] { statesAfter = productStates(page); });
    // After the site is back: the first apply, then a pause.
    int resumedRow = -1;
    int resumedPass = 0;
    connect(run, &GrabRunEngine::applyResult, this, [&](const QPersistentModelIndex& row, const ApplyOutcome& outcome) {
        if (ended.isEmpty() || resumedRow >= 0)
            return;
        resumedRow = row.row();
        resumedPass = outcome.pass;
        page->pauseRunNow();
    });

    RunWatchdog watchdog([page] { page->pauseRunNow(); }, 180000);
    downAfterFirstResult(page, [&] {
        statesBefore = productStates(page);
        siteDown(Outage(outage));
    });
    start(tab);
    QVERIFY(!statesBefore.isEmpty());
    QVERIFY(!page->isGrabRunning());

    QCOMPARE(started.size(), 1);
    QCOMPARE(started.at(0).at(0).toString(), reason);
    QCOMPARE(ended.size(), 1);
    QVERIFY(ended.at(0).at(3).toBool()); // the site answered
    QVERIFY2(statusLine.startsWith(QStringLiteral("网站无法访问（%1），").arg(reason)), qPrintable(statusLine));
    QVERIFY2(trayTip.contains(statusLine), qPrintable(trayTip));
    QVERIFY(!tray.toolTip().contains(QStringLiteral("网站无法访问")));
    // Nothing the outage did shows on a row.
    QCOMPARE(statesAfter, statesBefore);
    // Held and resumed within one pass, at the row where it stopped: the pass ended on the failures
    // of rows 1 and 2, the list page did not answer, and row 1 goes again first.
    QCOMPARE(passesDuringHold, 0);
    QCOMPARE(resumedPass, passAtHold);
    QCOMPARE(resumedRow, 1);
    QCOMPARE(m_site->clickCount(m_products.at(0)->id, kAccount), 1);
    QCOMPARE(m_site->clickCount(m_products.at(1)->id, kAccount), 1);
    // Written when the hold began, with the time of its first failure, and completed at its end.
    QCOMPARE(recordsDuringHold.size(), 1);
    QVERIFY2(
        recordsDuringHold.first().title.endsWith(QStringLiteral(" 起")), qPrintable(recordsDuringHold.first().title));
    QCOMPARE(recordsDuringHold.first().time, started.at(0).at(1).toDateTime());
    bool completed = false;

    // One record of the outage, none for the applies it made fail.
    int outageRecords = 0;
    for (const ApplyRecord& record : records()) {
        QVERIFY2(record.applyState != ApplyOutcome::openFailureText(), qPrintable(record.link));
        if (record.applyState != QStringLiteral("网站无法访问"))
            continue;
        ++outageRecords;
        QCOMPARE(record.caption, reason);
        QCOMPARE(record.link, m_site->baseUrl().toString());
        QCOMPARE(record.account, kAccount);
        QVERIFY2(record.title.startsWith(QStringLiteral("网站无法访问：")), qPrintable(record.title));
        completed = record.id == recordsDuringHold.first().id && record.title.contains(QStringLiteral(" 至 "));
    }
    QCOMPARE(outageRecords, 1);
    QVERIFY(completed);
}

void TestSiteOutage::productPagesFailing_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("failure");
    QTest::newRow("enum, 500") << "enum" << int(DemoSite::Failure::Error);
    QTest::newRow("zi, reset") << "zi" << int(DemoSite::Failure::Close);
    QTest::newRow("enum, cut") << "enum" << int(DemoSite::Failure::CutLength);
    QTest::newRow("zi, redirect loop") << "zi" << int(DemoSite::Failure::RedirectLoop);
}

// Product pages that fail while the site's list page comes whole are the products' own trouble: the
// run never holds nor says the site is unreachable, and their rows say why.
void TestSiteOutage::productPagesFailing()
{
    QFETCH(QString, tab);
    QFETCH(int, failure);
    GrabTab* page = fillTab(tab);
    GrabRunEngine* run = page->grabRun();
    QSignalSpy started(run->siteOutage(), &SiteOutage::started);
    QStringList statusLines;
    int passes = 0;
    connect(run, &GrabRunEngine::passStarted, this, [&] {
        ++passes;
        statusLines << page->runStatusPanel()->progressLabel()->text();
    });

    RunWatchdog watchdog([page] { page->pauseRunNow(); }, 180000);
    downAfterFirstResult(page, [&] {
        for (const DemoProduct* product : qAsConst(m_products))
            m_site->setFailure(QUrl(m_site->productUrl(product->id)).path(), DemoSite::Failure(failure));
        m_site.resetRecords();
        QTimer::singleShot(8000, page, [page] { page->pauseRunNow(); });
    });
    start(tab);

    QCOMPARE(started.size(), 0);
    QVERIFY2(passes >= 3, qPrintable(QString::number(passes)));
    for (const QString& line : qAsConst(statusLines))
        QVERIFY2(!line.contains(QStringLiteral("网站无法访问")), qPrintable(line));
    for (const ApplyRecord& record : records())
        QVERIFY2(record.applyState != QStringLiteral("网站无法访问"), qPrintable(record.title));
    // The list page was asked about the streaks, not at the run's pace.
    QVERIFY2(m_site->requestCount(QStringLiteral("/list")) <= 6,
        qPrintable(QString::number(m_site->requestCount(QStringLiteral("/list")))));
    if (DemoSite::Failure(failure) != DemoSite::Failure::CutLength) {
        for (int row = 0; row < page->model()->rowCount(); ++row)
            QCOMPARE(page->model()->row(row).productState.text, ApplyOutcome::openFailureText());
    }
}

void TestSiteOutage::siteWithoutButtons_data()
{
    QTest::addColumn<QString>("tab");
    QTest::newRow("enum") << "enum";
    QTest::newRow("zi") << "zi";
}

// Product pages that come whole without an apply button: two passes are recorded, then the run
// holds, says so on the status line and in the tray, records the hold once, tells the desktop and
// the phone once, and goes on when the button is back.
void TestSiteOutage::siteWithoutButtons()
{
    QFETCH(QString, tab);
    NoticeServer server;
    QVERIFY(server.isListening());
    G_NOTICE_URL = server.base() + QStringLiteral("/hook?t={title}&s={state}");
    PhoneNotices::instance()->sender()->setTimeLimit(20000);
    GrabTab* page = fillTab(tab);
    GrabRunEngine* run = page->grabRun();
    SiteOutage* watch = run->siteOutage();
    RunTray tray({[] {}, [] {}, [] {}});
    QSignalSpy started(watch, &SiteOutage::started);
    QSignalSpy ended(watch, &SiteOutage::ended);
    int firstPassWithout = 0;
    QString statusLine;
    QString trayTip;
    int appliesDuringHold = 0;
    connect(run, &GrabRunEngine::rowApplying, this, [&] {
        if (watch->isWaiting())
            ++appliesDuringHold;
    });
    int waits = 0;
    connect(watch, &SiteOutage::waiting, this, [&](const QString& text) {
        if (++waits != 2)
            return;
        QTimer::singleShot(0, this, [&, text] {
            statusLine = page->runStatusPanel()->progressLabel()->text();
            trayTip = tray.toolTip();
            QCOMPARE(statusLine, text);
            m_site->clearAnswerRules();
        });
    });
    int resumedPass = 0;
    connect(run, &GrabRunEngine::applyResult, this, [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) {
        if (ended.isEmpty() || resumedPass > 0)
            return;
        resumedPass = outcome.pass;
        page->pauseRunNow();
    });

    RunWatchdog watchdog([page] { page->pauseRunNow(); }, 180000);
    downAfterFirstResult(page, [&] {
        firstPassWithout = run->pass() + 1;
        for (const DemoProduct* product : qAsConst(m_products))
            m_site->setFailure(QUrl(m_site->productUrl(product->id)).path(), DemoSite::Failure::NoButton);
    });
    start(tab);

    QCOMPARE(started.size(), 1);
    QCOMPARE(ended.size(), 1);
    QVERIFY(ended.at(0).at(3).toBool());
    QCOMPARE(appliesDuringHold, 0);
    QVERIFY2(statusLine.startsWith(QStringLiteral("商品页里找不到申请按钮：网站可能改版或正在维护，")),
        qPrintable(statusLine));
    QVERIFY2(trayTip.contains(statusLine), qPrintable(trayTip));
    // The pass after the hold, whatever pass the first button-less page fell in.
    QVERIFY2(resumedPass >= firstPassWithout + 1 && resumedPass <= firstPassWithout + 2,
        qPrintable(QString::number(resumedPass)));

    int holdRecords = 0;
    int buttonless = 0;
    for (const ApplyRecord& record : records()) {
        if (record.applyState == QStringLiteral("找不到申请按钮")) {
            ++holdRecords;
            QVERIFY2(record.title.contains(QStringLiteral(" 至 ")), qPrintable(record.title));
        } else if (record.caption.isEmpty()) {
            ++buttonless;
        }
    }
    QCOMPARE(holdRecords, 1);
    // At most two passes of applies without a button (the first may have begun with buttons).
    QVERIFY2(buttonless <= 2 * page->model()->rowCount(), qPrintable(QString::number(buttonless)));

    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 2, 20000); // the hold's and the pause's
    int phone = 0;
    for (const NoticeServer::Request& request : server.requests())
        phone += request.queryValue(QStringLiteral("t")).contains(QStringLiteral("网站可能改版")) ? 1 : 0;
    QCOMPARE(phone, 1);
    QCOMPARE(m_log->lines().filter(QStringLiteral("run_notice")).filter(QStringLiteral("网站可能改版")).size(), 1);
}

void TestSiteOutage::pauseDuringHold_data()
{
    QTest::addColumn<QString>("tab");
    QTest::newRow("enum") << "enum";
    QTest::newRow("zi") << "zi";
}

// The pause button, answered yes, ends a hold while the site is still down.
void TestSiteOutage::pauseDuringHold()
{
    QFETCH(QString, tab);
    GrabTab* page = fillTab(tab);
    GrabRunEngine* run = page->grabRun();
    SiteOutage* watch = run->siteOutage();
    QSignalSpy ended(watch, &SiteOutage::ended);
    QSignalSpy runEnded(run, &GrabRunEngine::runEnded);
    QStringList statesBefore;
    int waits = 0;
    connect(watch, &SiteOutage::waiting, this, [&] {
        if (++waits != 2)
            return;
        MessageBoxes::queueQuestionAnswer(true);
        page->pauseButton()->click();
    });

    RunWatchdog watchdog([page] { page->pauseRunNow(); }, 180000);
    downAfterFirstResult(page, [&] {
        statesBefore = productStates(page);
        siteDown(Outage::Refused);
    });
    start(tab);
    QVERIFY(!statesBefore.isEmpty());
    QVERIFY(m_site->isDown()); // ended by the pause, not by the site

    QCOMPARE(runEnded.size(), 1);
    QCOMPARE(runEnded.at(0).at(0).value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!ended.at(0).at(3).toBool());
    QVERIFY(page->grabButton()->isEnabled());
    QVERIFY2(page->runStatusPanel()->progressLabel()->text().startsWith(QStringLiteral("已暂停")),
        qPrintable(page->runStatusPanel()->progressLabel()->text()));
    // The rows show the pause as they would have without the outage.
    QStringList expected = statesBefore;
    for (QString& states : expected) {
        const QString applyState = states.section(QLatin1Char('|'), 0, 0);
        if (RunStatusPanel::isRunningState(applyState))
            states.replace(0, applyState.size(), RunStatusPanel::pausedText());
    }
    QCOMPARE(productStates(page), expected);

    int outageRecords = 0;
    for (const ApplyRecord& record : records()) {
        QVERIFY(record.applyState != ApplyOutcome::openFailureText());
        if (record.applyState == QStringLiteral("网站无法访问"))
            ++outageRecords;
    }
    QCOMPARE(outageRecords, 1);
}

void TestSiteOutage::wonProductAcrossLongOutage_data()
{
    QTest::addColumn<QString>("tab");
    QTest::newRow("enum") << "enum";
    QTest::newRow("zi") << "zi";
}

// A product won before an outage and again after it is told once; an outage that lasts is told once
// by the desktop and the phone, however long the run waits.
void TestSiteOutage::wonProductAcrossLongOutage()
{
    QFETCH(QString, tab);
    NoticeServer server;
    QVERIFY(server.isListening());
    G_NOTICE_URL = server.base() + QStringLiteral("/hook?t={title}&s={state}");
    PhoneNotices::instance()->sender()->setTimeLimit(20000);
    const int won = m_products.at(0)->id;
    m_site->setCaption(won, QStringLiteral("抢购成功"));
    GrabTab* page = fillTab(tab);
    page->runFollower()->setLongOutageMs(1500);
    SiteOutage* watch = page->grabRun()->siteOutage();

    auto phoneNotices = [&](const QString& title) {
        int count = 0;
        for (const NoticeServer::Request& request : server.requests())
            count += request.queryValue(QStringLiteral("t")).contains(title) ? 1 : 0;
        return count;
    };
    RunWatchdog watchdog([page] { page->pauseRunNow(); }, 180000);
    RunTrigger down([&] { return m_site->clickCount(won, kAccount) == 1; }, [&] { siteDown(Outage::Refused); });
    // Up again once the phone has heard of the outage and the run has waited well past that.
    int waitsAfterNotice = 0;
    connect(watch, &SiteOutage::waiting, this, [&] {
        if (phoneNotices(QStringLiteral("网站无法访问")) == 0 || ++waitsAfterNotice != 4)
            return;
        siteUp(Outage::Refused);
    });
    RunTrigger pause([&] { return m_site->clickCount(won, kAccount) == 2; }, [&] { page->pauseRunNow(); });
    start(tab);
    QVERIFY(down.fired());
    QVERIFY(pause.fired());

    QTRY_VERIFY_WITH_TIMEOUT(phoneNotices(QStringLiteral("已停止")) == 1, 20000);
    QCOMPARE(phoneNotices(QStringLiteral("网站无法访问")), 1);
    QCOMPARE(phoneNotices(QStringLiteral("网站无法访问")) + phoneNotices(QStringLiteral("已停止")) + 1,
        server.requests().size()); // and the one won product
    const QStringList desktop = m_log->lines().filter(QStringLiteral("run_notice"));
    QCOMPARE(desktop.filter(QStringLiteral("网站无法访问")).size(), 1);
    QCOMPARE(desktop.filter(QStringLiteral("已抢购")).size(), 1);
    QVERIFY(RunNotices::isSuccessState(page->model()->row(0).productState.text));
}

KORVEL_WEB_TEST_MAIN(TestSiteOutage)
#include "test_site_outage.moc"
