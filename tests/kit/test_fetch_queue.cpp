// The bounded fetch queue against the demo site: how many requests go out at once, what a failed
// request reports, that answers of cleared, withdrawn or unwanted requests reach nobody, and that a
// long queue on two hosts keeps each host at its bound and in order.

#include "kit/FetchQueue.h"
#include "support/DemoSiteFixture.h"

#include <QTcpServer>
#include <QtTest>

#include <algorithm>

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
    void withdrawnRequestsNeverGoOut();
    void longQueueOnTwoHosts();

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

void TestFetchQueue::withdrawnRequestsNeverGoOut()
{
    m_site->setDelay(300);
    FetchQueue queue;
    queue.setPerHostLimit(2);
    const quint64 tag = queue.newTag();
    QVERIFY(tag != queue.newTag());
    int withdrawnAnswers = 0;
    QList<FetchResult> others;
    for (int p = 1; p <= 6; ++p)
        queue.get(
            url(QStringLiteral("/cat/clnz?p=%1").arg(p)), [&](const FetchResult&) { ++withdrawnAnswers; }, {}, tag);
    // Another caller's requests behind them keep their place.
    queue.get(url(QStringLiteral("/list?p=1")), [&](const FetchResult& r) { others << r; });
    queue.get(url(QStringLiteral("/list?p=2")), [&](const FetchResult& r) { others << r; });
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestsInFlight(), 2, 60000);
    QCOMPARE(queue.running(), 2);

    queue.withdraw(tag);
    // The two running ones are dropped and their room goes to the others at once.
    QCOMPARE(queue.pending(), 2);
    QCOMPARE(queue.running(), 2);
    waitFor(others, 2);
    for (const FetchResult& answer : others)
        QVERIFY(answer.cameBack());
    QTest::qWait(400);
    QCOMPARE(withdrawnAnswers, 0);
    for (int p = 3; p <= 6; ++p)
        QCOMPARE(m_site->requestCount(QStringLiteral("/cat/clnz?p=%1").arg(p)), 0);
    QCOMPARE(queue.pending(), 0);
    queue.withdraw(0); // no tag: nothing to withdraw
}

void TestFetchQueue::longQueueOnTwoHosts()
{
    // 2,000 waiting jobs, half to each of two sites: each site sees exactly six at its busiest, each
    // host's jobs go out in the order asked, and every job is asked once whether it is still wanted
    // (a queue that asked the whole line on every start would ask about two million times).
    DemoSiteFixture second;
    QVERIFY(second.isRunning());
    m_site->setDelay(5);
    second->setDelay(5);
    constexpr int kPerHost = 1000;
    FetchQueue queue;
    QList<int> started[2];
    QList<int> asked(2 * kPerHost, 0);
    int answered = 0;
    int failed = 0;
    for (int i = 0; i < kPerHost; ++i) {
        for (int host = 0; host < 2; ++host) {
            const int job = host * kPerHost + i;
            DemoSite& site = host == 0 ? m_site.site() : second.site();
            // A job in nine is no longer wanted when its turn comes.
            queue.get(
                site.imageUrl(i % 600 + 1),
                [&, host, i](const FetchResult& r) {
                    ++answered;
                    if (!r.cameBack() || i % 9 == 0)
                        ++failed;
                },
                [&, host, i, job] {
                    ++asked[job];
                    if (i % 9 == 0)
                        return false;
                    started[host] << i;
                    return true;
                });
        }
    }
    QCOMPARE(queue.pending(), 2 * kPerHost);
    const int wantedPerHost = kPerHost - (kPerHost + 8) / 9;
    QTRY_COMPARE_WITH_TIMEOUT(answered, 2 * wantedPerHost, 120000);
    QCOMPARE(failed, 0);
    QCOMPARE(queue.pending(), 0);
    QCOMPARE(m_site->peakRequestsInFlight(), FetchQueue::kDefaultPerHost);
    QCOMPARE(second->peakRequestsInFlight(), FetchQueue::kDefaultPerHost);
    for (int host = 0; host < 2; ++host) {
        QCOMPARE(started[host].size(), wantedPerHost);
        QVERIFY(std::is_sorted(started[host].cbegin(), started[host].cend()));
    }
    QCOMPARE(*std::min_element(asked.cbegin(), asked.cend()), 1);
    QCOMPARE(*std::max_element(asked.cbegin(), asked.cend()), 1);
}

QTEST_GUILESS_MAIN(TestFetchQueue)
#include "test_fetch_queue.moc"
