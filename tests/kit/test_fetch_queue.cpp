// The bounded fetch queue against the demo site: how many requests go out at once, what a failed
// request reports, and that answers of cleared or unwanted requests reach nobody.

#include "kit/FetchQueue.h"
#include "support/DemoSiteFixture.h"

#include <QTcpServer>
#include <QtTest>

class TestFetchQueue : public QObject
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

    void boundPerHost_data();
    void boundPerHost();
    void limitStartsWhenTheRequestGoesOut();
    void failures_data();
    void failures();
    void clearedAndUnwantedRequestsReachNobody();

private:
    QString url(const QString& path) { return m_site->baseUrl().toString() + path; }
    // Runs the queue until `count` answers came (or two minutes passed).
    static void waitFor(const QList<FetchResult>& answers, int count)
    {
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), count, 120000);
    }

    DemoSiteFixture m_site;
};

void TestFetchQueue::boundPerHost_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("six at a time") << 6;
}

void TestFetchQueue::boundPerHost()
{
    QFETCH(int, limit);
    m_site->setDelay(150);
    FetchQueue queue;
    queue.setPerHostLimit(limit);
    QList<FetchResult> answers;
    for (int i = 1; i <= 20; ++i)
        queue.get(url(QStringLiteral("/list?p=%1").arg(i % 3 + 1)), [&](const FetchResult& r) { answers << r; });
    QCOMPARE(queue.pending(), 20);
    QCOMPARE(queue.running(), 0); // nothing goes out inside get()
    waitFor(answers, 20);
    // The site saw exactly the bound at its busiest: never more, and the bound was used.
    QCOMPARE(m_site->peakRequestsInFlight(), limit);
    for (const FetchResult& answer : answers)
        QVERIFY(answer.cameBack());
    QCOMPARE(queue.pending(), 0);
}

void TestFetchQueue::limitStartsWhenTheRequestGoesOut()
{
    // Three answers of 400 ms one after the other, each request allowed 1000 ms: a limit counted
    // from the queueing would cut the third one off.
    m_site->setDelay(400);
    FetchQueue queue;
    queue.setPerHostLimit(1);
    queue.setTimeLimit(1000);
    QList<FetchResult> answers;
    for (int i = 0; i < 3; ++i)
        queue.get(url(QStringLiteral("/list?p=1")), [&](const FetchResult& r) { answers << r; });
    waitFor(answers, 3);
    for (const FetchResult& answer : answers) {
        QVERIFY(!answer.timedOut);
        QVERIFY(answer.cameBack());
    }
}

void TestFetchQueue::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("failure"); // DemoSite::Failure; -1: a port nobody listens on
    QTest::addColumn<int>("expected"); // FetchResult::Failure
    QTest::addColumn<QString>("reason");

    QTest::newRow("refused") << "/list" << -1 << int(FetchResult::Failure::Refused) << "连接被拒绝";
    QTest::newRow("silent") << "/list" << int(DemoSite::Failure::Silent) << int(FetchResult::Failure::TimedOut)
                            << "5 秒内没有应答";
    QTest::newRow("closed") << "/list" << int(DemoSite::Failure::Close) << int(FetchResult::Failure::NetworkError)
                            << "网络错误";
    QTest::newRow("empty") << "/list" << int(DemoSite::Failure::Empty) << int(FetchResult::Failure::Empty)
                           << "网站回答了空白内容";
    QTest::newRow("server error") << "/list" << int(DemoSite::Failure::Error) << int(FetchResult::Failure::HttpError)
                                  << "网站回答错误 500";
    QTest::newRow("not found") << "/nothing-here" << int(DemoSite::Failure::None)
                               << int(FetchResult::Failure::HttpError) << "网站回答错误 404";
    QTest::newRow("no address") << "" << int(DemoSite::Failure::None) << int(FetchResult::Failure::BadAddress)
                                << "不是可以打开的网址";
    QTest::newRow("fine") << "/list" << int(DemoSite::Failure::None) << int(FetchResult::Failure::None) << "";
}

void TestFetchQueue::failures()
{
    QFETCH(QString, path);
    QFETCH(int, failure);
    QFETCH(int, expected);
    QFETCH(QString, reason);

    QString target = path.isEmpty() ? QStringLiteral("::no address::") : url(path);
    if (failure < 0) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        target = QStringLiteral("http://127.0.0.1:%1%2").arg(probe.serverPort()).arg(path);
    } else {
        m_site->setFailure(path, DemoSite::Failure(failure));
    }
    FetchQueue queue;
    // A short limit keeps the silent case short; the others answer at once.
    queue.setTimeLimit(1500);
    QList<FetchResult> answers;
    queue.get(target, [&](const FetchResult& r) { answers << r; });
    waitFor(answers, 1);
    const FetchResult& answer = answers.first();
    QCOMPARE(answer.url, target);
    QCOMPARE(int(answer.failure()), expected);
    QCOMPARE(answer.cameBack(), expected == int(FetchResult::Failure::None));
    if (reason.isEmpty())
        QVERIFY(answer.failureReason().isEmpty());
    else
        QVERIFY2(answer.failureReason().startsWith(reason), qPrintable(answer.failureReason()));
    if (answer.cameBack())
        QVERIFY(answer.text().contains(QStringLiteral("goodsShow-tit")));
}

void TestFetchQueue::clearedAndUnwantedRequestsReachNobody()
{
    m_site->setDelay(300);
    FetchQueue queue;
    queue.setPerHostLimit(2);
    int answered = 0;
    bool wanted = true;
    queue.get(url(QStringLiteral("/list?p=1")), [&](const FetchResult&) { ++answered; });
    queue.get(
        url(QStringLiteral("/img/1.png")), [&](const FetchResult&) { ++answered; }, [&] { return wanted; });
    queue.get(
        url(QStringLiteral("/img/2.png")), [&](const FetchResult&) { ++answered; }, [&] { return wanted; });
    // Asked when their turn comes, after the caller stopped wanting them: dropped without a request.
    wanted = false;
    QTRY_COMPARE_WITH_TIMEOUT(answered, 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(queue.pending(), 0, 60000);
    QCOMPARE(m_site->requestCount(QStringLiteral("/img/1.png")), 0);
    QCOMPARE(m_site->requestCount(QStringLiteral("/img/2.png")), 0);

    // Cleared while running: the answers come too late for anyone.
    m_site->setDelay(3000);
    for (int i = 0; i < 4; ++i)
        queue.get(url(QStringLiteral("/list?p=2")), [&](const FetchResult&) { ++answered; });
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestsInFlight(), 2, 60000);
    queue.clear();
    QCOMPARE(queue.pending(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestsInFlight(), 0, 60000);
    QTest::qWait(500);
    QCOMPARE(answered, 1);
    QCOMPARE(m_site->requestCount(QStringLiteral("/list?p=2")), 2);
}

QTEST_GUILESS_MAIN(TestFetchQueue)
#include "test_fetch_queue.moc"
