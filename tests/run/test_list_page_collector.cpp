// The list-page collector without widgets: pages asked for at once and handed over in page order,
// pictures counted, failures kept, and nothing handed over or asked for once stopped.

#include "kit/FetchQueue.h"
#include "run/ListPageCollector.h"
#include "support/DemoSiteFixture.h"

#include <QSignalSpy>
#include <QtTest>

class TestListPageCollector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_site.isRunning()); }
    void init()
    {
        m_site->setDelay(0);
        m_site->clearAnswerRules();
        m_site.resetRecords();
    }

    void pagesInPageOrder_data();
    void pagesInPageOrder();
    void picturesCountAndFinish();
    void failuresAreKept();
    void retriesAreDroppedByAStop();
    void stoppedHandsOverNothing();

private:
    QString page(int p) { return m_site->listUrl() + QStringLiteral("?p=%1").arg(p); }
    static DemoFailureOptions burst(int times)
    {
        DemoFailureOptions options;
        options.times = times;
        return options;
    }
    DemoSiteFixture m_site;
};

void TestListPageCollector::pagesInPageOrder_data()
{
    QTest::addColumn<QList<int>>("delays"); // per page, ms
    QTest::newRow("last first") << QList<int> {900, 600, 300, 0};
    QTest::newRow("middle slow") << QList<int> {0, 900, 0, 0};
    QTest::newRow("even") << QList<int> {100, 100, 100, 100};
}

void TestListPageCollector::pagesInPageOrder()
{
    QFETCH(QList<int>, delays);
    QStringList urls;
    for (int i = 0; i < delays.size(); ++i) {
        urls << page(i + 1);
        m_site->setAnswerDelay(QStringLiteral("/list?p=%1").arg(i + 1), delays.at(i));
    }
    FetchQueue queue;
    ListPageCollector collector(&queue);
    QList<int> order;
    QList<int> pagesDoneAtHandOver;
    connect(&collector, &ListPageCollector::pageReady, this, [&](int index, const FetchResult& answer) {
        order << index;
        pagesDoneAtHandOver << collector.progress().pagesDone;
        QCOMPARE(answer.url, urls.at(index));
        QVERIFY(answer.cameBack());
    });
    QSignalSpy finished(&collector, &ListPageCollector::finished);
    collector.start(urls);
    QVERIFY(collector.isRunning());
    QVERIFY(finished.wait(60000));
    QCOMPARE(order, (QList<int> {0, 1, 2, 3}));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!collector.isRunning());
    QCOMPARE(collector.pagesCameBack(), 4);
    QVERIFY(!collector.firstFailure());
    QCOMPARE(collector.progress().pagesDone, 4);
    QCOMPARE(collector.progress().pagesTotal, 4);
    // All four were asked for at once: the site had them all in flight together.
    QCOMPARE(m_site->requestedPaths().size(), 4);
    if (delays.first() == 900)
        QCOMPARE(pagesDoneAtHandOver.first(), 4); // page 1 came last, and only then went the rest
}

void TestListPageCollector::picturesCountAndFinish()
{
    m_site->setDelay(100);
    FetchQueue queue;
    ListPageCollector collector(&queue);
    QList<QByteArray> pictures;
    bool secondWanted = true;
    connect(&collector, &ListPageCollector::pageReady, this, [&](int, const FetchResult&) {
        // As the page does with its new rows' thumbnails.
        collector.fetchPicture(m_site->imageUrl(1), [&](const QByteArray& bytes) { pictures << bytes; });
        collector.fetchPicture(
            m_site->imageUrl(2), [&](const QByteArray& bytes) { pictures << bytes; }, [&] { return secondWanted; });
        secondWanted = false;
    });
    QSignalSpy finished(&collector, &ListPageCollector::finished);
    collector.start({page(1), page(2)});
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 1);
    // Two pages, two pictures each asked for; the unwanted ones are done without a request.
    QCOMPARE(collector.progress().picturesTotal, 4);
    QCOMPARE(collector.progress().picturesDone, 4);
    QCOMPARE(pictures.size(), 2);
    for (const QByteArray& bytes : pictures)
        QVERIFY(bytes.startsWith("\x89PNG"));
    QCOMPARE(m_site->requestCount(QStringLiteral("/img/2.png")), 0);
}

void TestListPageCollector::failuresAreKept()
{
    m_site->setFailure(QStringLiteral("/list?p=2"), DemoSite::Failure::Error);
    m_site->setFailure(QStringLiteral("/list?p=3"), DemoSite::Failure::Empty);
    FetchQueue queue;
    ListPageCollector collector(&queue);
    m_site->setFailure(QStringLiteral("/list?p=4"), DemoSite::Failure::Status, burst(2));
    QList<bool> wholes;
    connect(
        &collector, &ListPageCollector::pageReady, this, [&](int, const FetchResult&, bool whole) { wholes << whole; });
    QSignalSpy finished(&collector, &ListPageCollector::finished);
    collector.start({page(1), page(2), page(3), page(4)});
    QVERIFY(finished.wait(60000));
    QCOMPARE(wholes, (QList<bool> {true, false, false, true}));
    QCOMPARE(collector.pagesCameBack(), 2);
    QVERIFY(collector.firstFailure());
    QCOMPARE(collector.firstFailure()->url, page(2));
    QCOMPARE(collector.firstFailure()->httpStatus, 500);
    QCOMPARE(collector.misses().size(), 2);
    QCOMPARE(collector.misses().at(1).index, 2);
    QCOMPARE(collector.misses().at(1).verdict, WholePage::Verdict::Failed);
    // Every page that failed was tried three times; the burst was ridden out on the third.
    for (int p = 2; p <= 4; ++p)
        QCOMPARE(m_site->requestCount(QStringLiteral("/list?p=%1").arg(p)), ListPageCollector::kTries);

    // No pages at all: finished at once, nothing came back.
    collector.start({});
    QCOMPARE(finished.size(), 2);
    QCOMPARE(collector.pagesCameBack(), 0);
}

// A stop while a page waits for its next try: the try never goes out, and nothing is handed over.
void TestListPageCollector::retriesAreDroppedByAStop()
{
    m_site->setFailure(QStringLiteral("/list?p=1"), DemoSite::Failure::Status);
    FetchQueue queue;
    ListPageCollector collector(&queue);
    collector.setFirstRetryMs(2000);
    int handed = 0;
    connect(&collector, &ListPageCollector::pageReady, this, [&] { ++handed; });
    collector.start({page(1)});
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestCount(QStringLiteral("/list?p=1")), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(queue.pending(), 0, 60000);
    collector.stop();
    // A new collection meanwhile is not disturbed by the old one's timer either.
    m_site->clearAnswerRules();
    QSignalSpy finished(&collector, &ListPageCollector::finished);
    collector.start({page(2)});
    QVERIFY(finished.wait(60000));
    QTest::qWait(2500);
    QCOMPARE(m_site->requestCount(QStringLiteral("/list?p=1")), 1);
    QCOMPARE(handed, 1);
    QCOMPARE(finished.size(), 1);
}

void TestListPageCollector::stoppedHandsOverNothing()
{
    // Eight pages two at a time through a queue the page shares with others: the stop withdraws the
    // six still waiting (they never go out) and the two running, whose room goes to the others at once.
    m_site->setDelay(300);
    FetchQueue queue;
    queue.setPerHostLimit(2);
    ListPageCollector collector(&queue);
    int handed = 0;
    int picturesLanded = 0;
    connect(&collector, &ListPageCollector::pageReady, this, [&](int, const FetchResult&) { ++handed; });
    QSignalSpy finished(&collector, &ListPageCollector::finished);
    QStringList urls;
    for (int p = 1; p <= 8; ++p)
        urls << page(p);
    collector.start(urls);
    collector.fetchPicture(m_site->imageUrl(1), [&](const QByteArray&) { ++picturesLanded; });
    QList<FetchResult> other;
    queue.get(m_site->productUrl(1), [&](const FetchResult& r) { other << r; });
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestsInFlight(), 2, 60000);
    collector.stop();
    QVERIFY(!collector.isRunning());
    QCOMPARE(queue.pending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(other.size(), 1, 60000);
    QVERIFY(other.first().cameBack());
    // A picture asked for after the stop is not asked for either.
    collector.fetchPicture(m_site->imageUrl(2), [&](const QByteArray&) { ++picturesLanded; });
    QTest::qWait(700);
    QCOMPARE(queue.pending(), 0);
    QCOMPARE(handed, 0);
    QCOMPARE(picturesLanded, 0);
    QCOMPARE(finished.size(), 0);
    for (int p = 3; p <= 8; ++p)
        QCOMPARE(m_site->requestCount(QStringLiteral("/list?p=%1").arg(p)), 0);
    QCOMPARE(m_site->requestCount(QStringLiteral("/img/")), 0);
}

QTEST_GUILESS_MAIN(TestListPageCollector)
#include "test_list_page_collector.moc"
