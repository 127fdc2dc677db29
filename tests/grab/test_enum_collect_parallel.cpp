// A collection fetches its pages and thumbnails many at a time: rows, order, duplicate stop, messages
// and diagnostic lines stay those of a collection one request after the other; pictures of cleared
// rows land nowhere; the site never sees more than six requests at once; failures are said plainly.

#include "browser/BrowserTestSupport.h"
#include "grab/EnumPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/RunTrigger.h"

#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "kit/FetchQueue.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// Everything a user and the log can see of a collection.
struct Outcome
{
    QList<QStringList> rows; // the text cells, and whether the thumbnail cell has a picture
    QStringList messages;
    QStringList lines; // the collection's diagnostic lines
    int peakInFlight = 0;
};

QStringList rowCells(const EnumQiangPage& page, int row)
{
    QStringList cells;
    for (int column = 0; column < EnumQiangPage::ColumnCount; ++column) {
        if (column == EnumQiangPage::ThumbnailColumn) {
            cells << (EnumPageFixture::thumbnail(page, row).isNull() ? QStringLiteral("<empty>")
                                                                     : QStringLiteral("<picture>"));
        } else {
            cells << EnumPageFixture::cell(page, row, column);
        }
    }
    return cells;
}

bool isCollectionLine(const QString& line)
{
    static const QStringList markers = {"goodurl", "state ", "title ", "theurl_is_chongfu", "caiji_failed"};
    for (const QString& marker : markers) {
        if (line.startsWith(marker))
            return true;
    }
    return false;
}

} // namespace

class TestEnumCollectParallel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parallelEqualsSerial_data();
    void parallelEqualsSerial();
    void latePicturesLandNowhere();
    void buttonAndProgress();
    void pickUpModeReadOnce();
    void failureNamesTheAddress_data();
    void failureNamesTheAddress();

private:
    QString path(const QString& p) { return m_site->baseUrl().toString() + p; }
    static void collect(EnumQiangPage& page, int from, int to)
    {
        page.fromPageEdit()->setText(QString::number(from));
        page.toPageEdit()->setText(QString::number(to));
        page.collectButton()->click();
        EnumPageFixture::waitForCollection(page);
    }
    Outcome collectWith(int requestsPerHost, const QString& known, int from, int to);

    DemoSiteFixture m_site;
    std::unique_ptr<EnumPageFixture> m_env;
    std::unique_ptr<LogCapture> m_log;
};

void TestEnumCollectParallel::initTestCase()
{
    QVERIFY(m_site.isRunning());
}

void TestEnumCollectParallel::init()
{
    m_env = std::make_unique<EnumPageFixture>();
    G_COMMON->fetchQueue()->setPerHostLimit(FetchQueue::kDefaultPerHost);
    G_ALL_GOODS_URL = m_site->listUrl();
    m_site->setDelay(0);
    m_site->clearAnswerRules();
    m_site.resetRecords();
    m_log = std::make_unique<LogCapture>();
}

void TestEnumCollectParallel::cleanup()
{
    m_log.reset();
    m_env.reset();
    m_site->setDelay(0);
    m_site->clearAnswerRules();
}

// One collection on a fresh page whose table already holds the products of `known` (a list page).
Outcome TestEnumCollectParallel::collectWith(int requestsPerHost, const QString& known, int from, int to)
{
    EnumQiangPage page(nullptr);
    page.setRequestsPerHost(requestsPerHost);
    if (!known.isEmpty())
        page.parseListPage(known);
    MessageBoxes::clearShown();
    LogCapture::clear();
    m_site.resetRecords();
    collect(page, from, to);

    Outcome outcome;
    for (int row = 0; row < page.model()->rowCount(); ++row)
        outcome.rows << rowCells(page, row);
    outcome.messages = EnumPageFixture::messageTexts();
    for (const QString& line : LogCapture::lines()) {
        if (isCollectionLine(line))
            outcome.lines << line;
    }
    outcome.peakInFlight = m_site->peakRequestsInFlight();
    return outcome;
}

void TestEnumCollectParallel::parallelEqualsSerial_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("duplicate"); // page 2's fourth product is listed before the collection
    QTest::addColumn<QString>("failing"); // a page that fails with a server error
    QTest::addColumn<bool>("laterFirst"); // later pages answer before earlier ones

    QTest::newRow("pages 1-5") << 1 << 5 << false << "" << false;
    QTest::newRow("later pages first") << 1 << 3 << false << "" << true;
    QTest::newRow("duplicate stops page 2") << 1 << 3 << true << "" << true;
    QTest::newRow("page 2 fails") << 1 << 3 << false << "/list?p=2" << true;
}

void TestEnumCollectParallel::parallelEqualsSerial()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, duplicate);
    QFETCH(QString, failing);
    QFETCH(bool, laterFirst);

    m_site->setDelay(40);
    if (laterFirst) {
        m_site->setAnswerDelay(QStringLiteral("/list?p=1"), 500);
        m_site->setAnswerDelay(QStringLiteral("/list?p=2"), 250);
    }
    if (!failing.isEmpty())
        m_site->setFailure(failing, DemoSite::Failure::Error);
    QString known;
    if (duplicate) {
        const auto secondPage = m_site->catalog()
                                    .list(QStringLiteral("list"), QString(), QString(), false)
                                    .mid(m_site->productsPerPage(), m_site->productsPerPage());
        QList<const DemoProduct*> listed;
        for (const DemoProduct* product : secondPage) {
            if (product->listState == QStringLiteral("我要抢购") || product->listState == QStringLiteral("即将上线"))
                listed << product;
        }
        QVERIFY(listed.size() > 4);
        known = QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), {listed.at(3)}));
    }

    const Outcome serial = collectWith(1, known, from, to);
    const Outcome parallel = collectWith(6, known, from, to);

    QVERIFY(serial.rows.size() > 20);
    QCOMPARE(parallel.rows, serial.rows);
    QCOMPARE(parallel.messages, serial.messages);
    QCOMPARE(parallel.lines, serial.lines);
    // A page that failed for good is named; the usual end only when every page came whole.
    const QString end = failing.isEmpty()
        ? QStringLiteral("所有商品已经采集完毕!")
        : QStringLiteral("采集完毕：共 %1 个商品；第 2 页无法打开（HTTP 500）").arg(serial.rows.size());
    QCOMPARE(serial.messages, QStringList {EnumPageFixture::notice(end)});
    QCOMPARE(serial.lines.filter(QStringLiteral("theurl_is_chongfu")).size(), duplicate ? 1 : 0);
    for (const QStringList& row : serial.rows)
        QCOMPARE(row.at(EnumQiangPage::ThumbnailColumn), QStringLiteral("<picture>"));
    // The site's own count: one at a time, then never more than six at once (and more than one).
    QCOMPARE(serial.peakInFlight, 1);
    QVERIFY2(parallel.peakInFlight <= 6, qPrintable(QString::number(parallel.peakInFlight)));
    QVERIFY2(parallel.peakInFlight > 1, qPrintable(QString::number(parallel.peakInFlight)));
}

void TestEnumCollectParallel::latePicturesLandNowhere()
{
    // Page 1's pictures answer late; the table is cleared and refilled (rows whose pictures are no
    // pictures) while they are under way.
    const auto firstPage = m_site->catalog().list(QStringLiteral("list"), QString(), QString(), false).mid(0, 20);
    for (const DemoProduct* product : firstPage)
        m_site->setAnswerDelay(QStringLiteral("/img/%1.png").arg(product->id), 800);
    const auto others = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 40).mid(20);
    QString refill = QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), others));
    refill.replace(QStringLiteral("/img/"), QStringLiteral("/notimage.png?of="));

    EnumQiangPage page(nullptr);
    RunTrigger clearAndRefill(
        [&] {
            return m_site->requestsInFlight() > 0 && page.model()->rowCount() > 0
                && m_site->requestedPaths().filter(QStringLiteral("/img/")).size() > 0;
        },
        [&] {
            page.clearButton()->click();
            page.parseListPage(refill);
        });
    collect(page, 1, 1);
    QVERIFY(clearAndRefill.fired());
    QVERIFY(m_site->requestedPaths().filter(QStringLiteral("/img/")).size() > 0);
    QCOMPARE(page.model()->rowCount(), others.size());
    for (int row = 0; row < page.model()->rowCount(); ++row) {
        QCOMPARE(EnumPageFixture::cell(page, row, EnumQiangPage::LinkColumn), m_site->productUrl(others.at(row)->id));
        // The row's own picture has been asked for (its answer is no picture).
        const QString ownPicture = QStringLiteral("/notimage.png?of=%1.png").arg(others.at(row)->id);
        QTRY_VERIFY_WITH_TIMEOUT(m_site->requestedPaths().contains(ownPicture), 30000);
    }
    // Let every late answer come in: none of them shows on the new rows.
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestsInFlight(), 0, 30000);
    QTest::qWait(200);
    for (int row = 0; row < page.model()->rowCount(); ++row)
        QCOMPARE(rowCells(page, row).at(EnumQiangPage::ThumbnailColumn), QStringLiteral("<empty>"));
}

void TestEnumCollectParallel::buttonAndProgress()
{
    m_site->setDelay(100);
    EnumQiangPage page(nullptr);
    int clicksDuring = 0;
    RunTrigger during([&] { return page.model()->rowCount() > 0; },
        [&] {
            QVERIFY(!page.collectButton()->isEnabled());
            QVERIFY(page.isCollecting());
            QVERIFY(page.progressLabel()->text().startsWith(QStringLiteral("页 ")));
            // A second collection cannot start inside this one.
            page.slotCaiJi();
            ++clicksDuring;
        });
    collect(page, 1, 3);
    QCOMPARE(clicksDuring, 1);
    QVERIFY(page.collectButton()->isEnabled());
    const int rows = page.model()->rowCount();
    QVERIFY(rows > 20);
    QCOMPARE(page.progressLabel()->text(), QStringLiteral("页 3/3  图 %1/%1").arg(rows));
    QCOMPARE(m_site->requestCount(QStringLiteral("/list")), 3);
    QCOMPARE(EnumPageFixture::messageTexts(),
        QStringList {EnumPageFixture::notice(QStringLiteral("所有商品已经采集完毕!"))});
}

void TestEnumCollectParallel::pickUpModeReadOnce()
{
    G_ENUM_JIANLOU = 1;
    m_site->setDelay(300);
    EnumQiangPage page(nullptr);
    page.jianLouCheckBox()->setChecked(true);
    // Switched off while the page is on its way: this collection still cuts as it asked.
    QTimer::singleShot(50, &page, [&page] { page.jianLouCheckBox()->setChecked(false); });
    collect(page, 1, 1);
    QCOMPARE(m_site->requestedPaths().first(), QStringLiteral("/list?type=wait&p=1"));
    QVERIFY(page.model()->rowCount() > 0);
    for (int row = 0; row < page.model()->rowCount(); ++row)
        QCOMPARE(EnumPageFixture::cell(page, row, EnumQiangPage::ProductStateColumn), QStringLiteral("待追加"));
}

void TestEnumCollectParallel::failureNamesTheAddress_data()
{
    QTest::addColumn<QString>("base"); // "refused": a port nobody listens on
    QTest::addColumn<int>("failure"); // DemoSite::Failure of the site's /list
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("reason");

    QTest::newRow("refusing address") << "refused" << 0 << 1 << "连接被拒绝";
    QTest::newRow("silent address") << "/list" << int(DemoSite::Failure::Silent) << 1 << "5 秒内没有应答";
    QTest::newRow("server error, two pages") << "/list" << int(DemoSite::Failure::Error) << 2 << "网站回答错误 500";
    QTest::newRow("empty answer") << "/list" << int(DemoSite::Failure::Empty) << 1 << "网站回答了空白内容";
}

void TestEnumCollectParallel::failureNamesTheAddress()
{
    QFETCH(QString, base);
    QFETCH(int, failure);
    QFETCH(int, pages);
    QFETCH(QString, reason);

    if (base == QLatin1String("refused")) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        G_ALL_GOODS_URL = QStringLiteral("http://127.0.0.1:%1/list").arg(probe.serverPort());
    } else {
        G_ALL_GOODS_URL = path(base);
        m_site->setFailure(base, DemoSite::Failure(failure));
    }
    EnumQiangPage page(nullptr);
    collect(page, 1, pages);
    const QString first = G_ALL_GOODS_URL + QStringLiteral("?p=1");
    QString expected = QStringLiteral("没有采集到商品：无法打开 %1（%2）").arg(first, reason);
    if (pages > 1)
        expected += QStringLiteral("，其余 1 页也都无法打开");
    expected += m_env->listAddressAdvice();
    QCOMPARE(EnumPageFixture::messageTexts(), QStringList {EnumPageFixture::notice(expected)});
    QCOMPARE(page.model()->rowCount(), 0);
    QVERIFY(page.collectButton()->isEnabled());
    QVERIFY(!LogCapture::from(QStringLiteral("caiji_failed")).isEmpty());

    // One page that comes whole gives its rows; the end line names the page that did not.
    if (base != QLatin1String("refused")) {
        m_site->setFailure(base, DemoSite::Failure::None);
        m_site->setFailure(base + QStringLiteral("?p=1"), DemoSite::Failure(failure));
        MessageBoxes::clearShown();
        collect(page, 1, 2);
        QVERIFY(page.model()->rowCount() > 0);
        const QString shortReason = reason.startsWith(QStringLiteral("网站回答错误 "))
            ? QStringLiteral("HTTP ") + reason.section(QLatin1Char(' '), 1)
            : reason;
        QCOMPARE(EnumPageFixture::messageTexts(),
            QStringList {EnumPageFixture::notice(QStringLiteral("采集完毕：共 %1 个商品；第 1 页无法打开（%2）")
                                                     .arg(page.model()->rowCount())
                                                     .arg(shortReason))});
    }
}

QTEST_MAIN(TestEnumCollectParallel)
#include "test_enum_collect_parallel.moc"
