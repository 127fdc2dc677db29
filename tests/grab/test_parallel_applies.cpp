// Several applies in flight on one login: the account's browser, logged in on the demo site, applies
// for the ticked products in pages of its own profile, each product in a page of its own.

#include "bench/ProcessMemory.h"
#include "browser/BrowserTestSupport.h"
#include "grab/EnumPageFixture.h"
#include "support/DemoSiteFixture.h"

#include "accounts/AccountSession.h"
#include "browser/EngineProcesses.h"
#include "config/ConfigValues.h"
#include "run/AccountApplies.h"
#include "run/EnumRunRules.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"
#include "run/ProductRowModel.h"

#include <QSignalSpy>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("demo");

} // namespace

class TestParallelApplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyProductInAPageOfItsOwn_data();
    void everyProductInAPageOfItsOwn();
    void pagesShareRenderersBeyondTheLimit();

private:
    DemoSiteFixture m_site;
    WebBrowserClick* m_driver = nullptr;
    QList<const DemoProduct*> m_products;
};

void TestParallelApplies::initTestCase()
{
    QVERIFY(m_site.isRunning());
    G_ALL_GOODS_URL = m_site->listUrl();
    G_WAIT_SEC = 0;
    m_products = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, 3);
    QCOMPARE(m_products.size(), 3);
    // Each product answers with a caption of its own: an outcome on the wrong row shows.
    const QStringList captions = {QStringLiteral("我要抢购"), QStringLiteral("即将上线"), QStringLiteral("活动结束")};
    for (int i = 0; i < 3; ++i)
        m_site->setCaption(m_products.at(i)->id, captions.at(i));
    m_driver = new WebBrowserClick;
    m_driver->setLoginUrl(m_site->loginUrl());
    QSignalSpy success(m_driver, &WebBrowserClick::sigLoginSucess);
    m_driver->login(kAccount, QStringLiteral("demo123"));
    QTRY_COMPARE_WITH_TIMEOUT(success.size(), 1, 30000);
    AccountSession::instance()->adoptDrivers({m_driver}, kAccount);
}

void TestParallelApplies::cleanup()
{
    G_PARALLEL_APPLIES = 1;
    QVERIFY(!GrabRunLock::instance()->activeRun());
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isApplying(), 30000);
}

void TestParallelApplies::everyProductInAPageOfItsOwn_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 1;
    QTest::newRow("three pages") << 3;
}

void TestParallelApplies::everyProductInAPageOfItsOwn()
{
    QFETCH(int, pages);
    G_PARALLEL_APPLIES = pages;
    ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
    QList<ProductRow> rows;
    for (const DemoProduct* product : std::as_const(m_products)) {
        ProductRow row;
        row.title = product->title;
        row.link = m_site->productUrl(product->id);
        row.checked = true;
        rows.append(row);
    }
    model.appendRows(rows);
    EnumRunRules rules(&model);
    AccountApplies applies;
    GrabRunEngine engine(QStringLiteral("enum"), &rules, &model, &applies, nullptr);
    m_site.resetRecords();
    const int sessions = m_site->sessionCount();
    const int logins = int(m_site->loginPosts().size());

    int inFlight = 0;
    int mostInFlight = 0;
    connect(&engine, &GrabRunEngine::rowApplying, this, [&] { mostInFlight = qMax(mostInFlight, ++inFlight); });
    QList<ApplyOutcome> outcomes;
    connect(&engine, &GrabRunEngine::applyResult, this, [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) {
        --inFlight;
        outcomes.append(outcome);
    });
    connect(&engine, &GrabRunEngine::passStarted, this, [&](int pass) {
        if (pass == 2)
            engine.requestPause();
    });
    QSignalSpy ended(&engine, &GrabRunEngine::runEnded);
    QCOMPARE(engine.start(), GrabRunEngine::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);

    QCOMPARE(mostInFlight, pages);
    QCOMPARE(m_driver->applyPages(), pages);
    QCOMPARE(outcomes.size(), 3);
    // Every product clicked once, on the one login: no other login, no other session.
    for (const DemoProduct* product : std::as_const(m_products))
        QCOMPARE(m_site->clickCount(product->id, kAccount), 1);
    QCOMPARE(int(m_site->loginPosts().size()), logins);
    QCOMPARE(m_site->sessionCount(), sessions);
    // Each row shows its own product's answer.
    QCOMPARE(model.row(0).productState.text, QStringLiteral("我要抢购"));
    QCOMPARE(model.row(1).productState.text, QStringLiteral("即将上线"));
    QCOMPARE(model.row(2).productState.text, QStringLiteral("活动结束"));
    for (const ApplyOutcome& outcome : std::as_const(outcomes)) {
        QVERIFY(!outcome.sessionLost);
        QVERIFY(outcome.openFailure.isEmpty());
    }
}

// More apply pages than the engine's renderer limit, each loading the site's light page: every
// page loads it (an address of its own, so none waits for another's load), and the pages share
// the limit's renderers; the products are then applied for in all of them as before.
void TestParallelApplies::pagesShareRenderersBeyondTheLimit()
{
    constexpr int kMorePages = EngineProcesses::kRendererLimit + 3;
    m_driver->setApplyPages(kMorePages);
    m_site.resetRecords();
    QCOMPARE(m_driver->prepareApplyPages(m_site->baseUrl().toString() + QStringLiteral("/robots.txt")), kMorePages);
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestCount(QStringLiteral("/robots.txt")), kMorePages, 30000);
    QSet<QString> addresses;
    for (const QString& path : m_site->requestedPaths())
        addresses.insert(path);
    QCOMPARE(int(addresses.size()), kMorePages);
    QTRY_COMPARE_WITH_TIMEOUT(int(m_driver->freeApplyPages()), kMorePages, 30000);
    QVERIFY2(ProcessMemory::renderers() <= EngineProcesses::kRendererLimit,
        qPrintable(QString::number(ProcessMemory::renderers())));

    QList<quint64> applies;
    for (const DemoProduct* product : std::as_const(m_products))
        applies << m_driver->startApply(m_site->productUrl(product->id));
    QVERIFY(!applies.contains(0));
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isApplying(), 30000);
    for (const DemoProduct* product : std::as_const(m_products))
        QCOMPARE(m_site->clickCount(product->id, kAccount), 1);
    QVERIFY(ProcessMemory::renderers() <= EngineProcesses::kRendererLimit);
}

KORVEL_WEB_TEST_MAIN(TestParallelApplies)
#include "test_parallel_applies.moc"
