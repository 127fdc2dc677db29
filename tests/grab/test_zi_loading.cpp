// The custom-link page lists its stored links at once and fills each row when its own page and picture
// have come, many at a time; a link that cannot be fetched says so; rows changed meanwhile keep the change.

#include "grab/ProductTable.h"
#include "grab/ZiPageFixture.h"
#include "grab/ZiQiangPage.h"
#include "run/ProductRowModel.h"
#include "run/ZiLinkStore.h"
#include "site/ApplyOutcome.h"
#include "support/DemoSiteFixture.h"

#include <QImage>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTcpServer>
#include <QtTest>

#include <memory>

class TestZiLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_site.isRunning()); }
    void init();
    void cleanup();

    void storedLinksShowAtOnce_data();
    void storedLinksShowAtOnce();
    void linkThatCannotBeFetched_data();
    void linkThatCannotBeFetched();
    void rowsChangedWhileLoading();
    void overlongLinkIsRefused();
    void storedLinkOfAnotherSite_data();
    void storedLinkOfAnotherSite();

private:
    int id(int index) { return m_site->productIds().at(index); }
    QString link(int index) { return m_site->productUrl(id(index)); }
    // Writes the links straight into the table the page reads, past the add button, so nothing is
    // fetched. It has to come before the page is built, or the page will not list them. A negative
    // result of insert() counts as a failure.
    void store(const QStringList& links)
    {
        for (const QString& stored : links)
            QVERIFY(ZiLinkStore(QStringLiteral("tbProduct")).insert(stored) >= 0);
    }
    QVariant data(int row, int column, int role) const { return m_page->model()->index(row, column).data(role); }
    QString cell(int row, int column) const
    {
        const QModelIndex index = m_page->model()->index(row, column);
        return index.isValid() ? index.data().toString() : QStringLiteral("<none>");
    }
    bool hasPicture(int row) const
    {
        // A role without an image converts to a null QImage, so a picture that never came reads as
        // false.
        return !data(row, ZiQiangPage::ColThumbnail, ProductRowModel::ThumbnailRole).value<QImage>().isNull();
    }
    // The row shows the product page's own fields.
    void checkFilled(int row, int index)
    {
        // The row and the product index are passed separately because they drift apart once rows
        // are deleted or edited: checkFilled(3, 4) expects product 4 in row 3. A failed check
        // leaves this helper only, not the calling test.
        const DemoProduct* product = m_site->catalog().product(id(index));
        QVERIFY(product);
        QCOMPARE(cell(row, ZiQiangPage::ColLink), link(index));
        QCOMPARE(cell(row, ZiQiangPage::ColTitle), product->title);
        QCOMPARE(cell(row, ZiQiangPage::ColXianDanPrice), DemoCatalog::priceText(product->orderPriceCents));
        QCOMPARE(cell(row, ZiQiangPage::ColHuanSuanPrice), DemoCatalog::priceText(product->grabPriceCents));
        QCOMPARE(cell(row, ZiQiangPage::ColProductState), m_site->caption(id(index)));
        QCOMPARE(data(row, ZiQiangPage::ColProductState, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 204));
        QCOMPARE(cell(row, ZiQiangPage::ColImageLink), m_site->imageUrl(id(index)));
        QVERIFY(hasPicture(row));
    }

    // The largest case takes the indexes 0 to 999, so the site needs at least that many products.
    DemoSiteFixture m_site {1000};
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<ZiQiangPage> m_page;
};

void TestZiLoading::init()
{
    // The page is not built here, because each test has to store its links before that.
    m_fx = std::make_unique<ZiPageFixture>();
    G_LOGIN_URL = m_site->loginUrl();
    G_ALL_GOODS_URL = m_site->listUrl();
    QVERIFY(m_fx->openDatabase());
    m_site->setDelay(0);
    m_site->clearAnswerRules();
    m_site.resetRecords();
}

void TestZiLoading::cleanup()
{
    // The page goes first, as it may still be loading and works on the database that the fixture
    // opened.
    m_page.reset();
    m_fx.reset();
    m_site->setDelay(0);
    m_site->clearAnswerRules();
}

void TestZiLoading::storedLinksShowAtOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("delay"); // ms per answer
    QTest::newRow("50 links, slow site") << 50 << 300;
    // Many answers come in the same event-loop turn and are filled together: each row still gets its own.
    QTest::newRow("1,000 links") << 1000 << 10;
}

void TestZiLoading::storedLinksShowAtOnce()
{
    QFETCH(int, count);
    QFETCH(int, delay);
    QStringList links;
    for (int i = 0; i < count; ++i)
        links << link(i);
    {
        // One transaction spares SQLite a commit for each of up to 1,000 inserts. The block ends
        // the life of this connection handle before the page is built.
        QSqlDatabase db = QSqlDatabase::database();
        db.transaction();
        store(links);
        db.commit();
    }
    m_site->setDelay(delay);

    m_page = std::make_unique<ZiQiangPage>();
    // Listed before anything was fetched: nothing goes out before the event loop runs.
    QVERIFY(m_site->requestedPaths().isEmpty());
    QCOMPARE(m_page->model()->rowCount(), count);
    QVERIFY(m_page->isLoading());
    // A set drops duplicates, so reaching the full count means that no two rows share a record id.
    QSet<qint64> ids;
    for (int row = 0; row < count; ++row) {
        QCOMPARE(cell(row, ZiQiangPage::ColLink), links.at(row));
        QCOMPARE(cell(row, ZiQiangPage::ColProductState), QStringLiteral("加载中"));
        QCOMPARE(cell(row, ZiQiangPage::ColApplyState), QStringLiteral("待申请"));
        QCOMPARE(cell(row, ZiQiangPage::ColTitle), QString());
        ids << data(row, ZiQiangPage::ColLink, ZiQiangPage::RecordIdRole).toLongLong();
    }
    QCOMPARE(ids.size(), count);
    // At this height the window cannot show 1,000 rows, yet all of them are checked for a picture
    // below: rows out of sight have to be filled too.
    m_page->resize(1000, 500);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));

    // For 50 links there are 100 answers of 300 ms, page and picture. Six at a time they take
    // about 17 rounds or 5 s; one after another it would be 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 120000);
    for (int row = 0; row < count; ++row)
        checkFilled(row, row);
    // Exactly one page and one picture are fetched per link, so a second fetch of the same row
    // would show here.
    QCOMPARE(m_site->requestCount(QStringLiteral("/item/")), count);
    QCOMPARE(m_site->requestCount(QStringLiteral("/img/")), count);
    // The upper bound keeps the page from flooding the site; the lower one proves that requests
    // really overlap.
    QVERIFY2(m_site->peakRequestsInFlight() <= 6, qPrintable(QString::number(m_site->peakRequestsInFlight())));
    QVERIFY2(m_site->peakRequestsInFlight() > 1, qPrintable(QString::number(m_site->peakRequestsInFlight())));
}

void TestZiLoading::linkThatCannotBeFetched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("state");
    // The two states separate an answer that did not arrive whole or usable from one that arrived
    // but holds no product.
    const QString cannotOpen = QStringLiteral("无法打开");
    const QString unrecognized = QStringLiteral("页面无法识别");
    QTest::newRow("refused") << "refused"
                             << "连接被拒绝" << cannotOpen;
    QTest::newRow("server error") << "error"
                                  << "网站回答错误 500" << cannotOpen;
    QTest::newRow("no such page") << "missing"
                                  << "网站回答错误 404" << cannotOpen;
    QTest::newRow("empty answer") << "empty"
                                  << "网站回答了空白内容" << cannotOpen;
    QTest::newRow("503") << "status"
                         << "网站回答错误 503" << cannotOpen;
    QTest::newRow("reset") << "close"
                           << "网络错误" << cannotOpen;
    QTest::newRow("cut, with length") << "cut-length"
                                      << "没有完整收到" << cannotOpen;
    // Without a length, HTTP can take the closing of the connection as the normal end of the
    // answer. The cut page is expected to be told from a whole one all the same.
    QTest::newRow("cut, without length") << "cut-no-length"
                                         << "没有完整收到" << cannotOpen;
    QTest::newRow("slow trickle") << "trickle"
                                  << "没有完整收到" << cannotOpen;
    QTest::newRow("redirect loop") << "redirect-loop"
                                   << "跳转循环" << cannotOpen;
    QTest::newRow("garbage") << "garbage"
                             << "不是商品页面" << unrecognized;
    QTest::newRow("whole page, no product") << "other page"
                                            << "不是商品页面" << unrecognized;
}

void TestZiLoading::linkThatCannotBeFetched()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(QString, state);

    QString bad = link(5);
    DemoSite::Failure failure = DemoSite::Failure::None;
    if (kind == QLatin1String("refused")) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        bad = QStringLiteral("http://127.0.0.1:%1/item/%2.html").arg(probe.serverPort()).arg(id(5));
    } else if (kind == QLatin1String("missing")) {
        bad = m_site->baseUrl().toString() + QStringLiteral("/item/999999.html");
    } else if (kind == QLatin1String("other page")) {
        m_site->setPage(QUrl(bad).path(), "<!DOCTYPE html><html><body><p>活动太火爆，请稍后再来</p></body></html>");
    } else if (DemoSite::failureFromName(kind, &failure)) {
        // A trickle slow enough to outlast the time limit of a page.
        DemoFailureOptions options;
        options.pieceBytes = 16;
        options.pieceMs = 500;
        m_site->setFailure(QUrl(bad).path(), failure, options);
    } else {
        m_site->setFailure(
            QUrl(bad).path(), kind == QLatin1String("error") ? DemoSite::Failure::Error : DemoSite::Failure::Empty);
    }
    store({link(0), bad, link(1)});

    auto checkCannotOpen = [&](int row) {
        QCOMPARE(cell(row, ZiQiangPage::ColLink), bad);
        QCOMPARE(cell(row, ZiQiangPage::ColProductState), state);
        QCOMPARE(data(row, ZiQiangPage::ColProductState, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        const QString hover = ProductTable::stateToolTip(m_page->model()->index(row, ZiQiangPage::ColProductState));
        QVERIFY2(hover.contains(reason), qPrintable(hover));
        QVERIFY(hover.contains(bad));
        QCOMPARE(cell(row, ZiQiangPage::ColTitle), QString());
        QCOMPARE(cell(row, ZiQiangPage::ColApplyState), QStringLiteral("待申请"));
        QVERIFY(!hasPicture(row));
    };

    // Stored in an earlier run.
    m_page = std::make_unique<ZiQiangPage>();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 60000);
    checkFilled(0, 0);
    checkCannotOpen(1);
    checkFilled(2, 1);

    // Added now (a link to another port is left to the site check's own tests).
    if (kind == QLatin1String("refused"))
        return;
    MessageBoxes::queueTextAnswer(bad);
    m_page->addButton()->click();
    // The link's row fills as its page and picture come.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 30000);
    QCOMPARE(m_page->model()->rowCount(), 4);
    checkCannotOpen(3);
    if (kind == QLatin1String("other page"))
        m_site->removePage(QUrl(bad).path());
}

void TestZiLoading::storedLinkOfAnotherSite_data()
{
    // %1: another site on loopback, %2: this site's host and port, %3: the other site's port
    QTest::addColumn<QString>("stored");
    QTest::newRow("this site's name as user info") << "%1@%2/item/1.html";
    QTest::newRow("another host") << "http://localhost:%3/item/1.html";
    QTest::newRow("a file") << "file:///etc/hostname";
    QTest::newRow("too long") << "http://%2/item/1.html?q=" + QString(2100, QLatin1Char('a'));
}

// A links file written by an older version or by hand: its links are checked as typed ones before
// anything of them is fetched, and a run never opens them.
void TestZiLoading::storedLinkOfAnotherSite()
{
    QFETCH(QString, stored);
    DemoSiteFixture other;
    QVERIFY(other.isRunning());
    const QString otherBase = other->baseUrl().toString();
    const QString self = QUrl(m_site->listUrl()).authority();
    QString link = stored;
    if (link.contains(QLatin1String("%1")))
        link = link.arg(otherBase);
    link.replace(QLatin1String("%2"), self);
    link.replace(QLatin1String("%3"), QString::number(other->baseUrl().port()));
    // "http://127.0.0.1:a@127.0.0.1:b/…": the other site's address in front, this site's behind the "@".
    if (stored.startsWith(QLatin1String("%1@")))
        link = otherBase + QLatin1Char('@') + self + QStringLiteral("/item/1.html");
    store({link, this->link(0)});
    m_page = std::make_unique<ZiQiangPage>();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 60000);
    QCOMPARE(cell(0, ZiQiangPage::ColProductState), QStringLiteral("此链接非Tarvona官网链接"));
    QCOMPARE(cell(0, ZiQiangPage::ColTitle), QString());
    checkFilled(1, 0);
    QCOMPARE(other->requestedPaths(), QStringList());
}

// A link longer than the field takes is refused with a message: nothing cut, listed or stored.
void TestZiLoading::overlongLinkIsRefused()
{
    m_page = std::make_unique<ZiQiangPage>();
    const QString longLink = link(0) + QStringLiteral("?x=") + QString(10 * 1024 * 1024, QLatin1Char('a'));
    MessageBoxes::clearShown();
    MessageBoxes::queueTextAnswer(longLink);
    m_page->addButton()->click();
    // The link's row fills as its page and picture come.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 30000);
    QCOMPARE(m_page->model()->rowCount(), 0);
    QVERIFY(ZiLinkStore(QStringLiteral("tbProduct")).loadAll().isEmpty());
    QVERIFY(!MessageBoxes::shown().isEmpty());
    QVERIFY2(MessageBoxes::shown().last().text.contains(QStringLiteral("链接太长")),
        qPrintable(MessageBoxes::shown().last().text));
    QCOMPARE(m_site->requestCount(QStringLiteral("/item/")), 0);
}

void TestZiLoading::rowsChangedWhileLoading()
{
    store({link(0), link(1), link(2), link(3), link(4), link(5)});
    // The delay holds the answers back while the rows are changed below.
    m_site->setDelay(400);
    m_page = std::make_unique<ZiQiangPage>();
    ProductRowModel* model = m_page->model();

    // Before any answer: row 1 deleted, row 2's link edited, row 3's state written as a grab run does.
    m_page->table()->setCurrentIndex(model->index(1, ZiQiangPage::ColTitle));
    m_page->slotDeleteZiLink();
    // The edit as the link cell's editor hands it over when it closes.
    const QPersistentModelIndex edited(model->index(1, ZiQiangPage::ColLink));
    // The slot is called by name, and the call gives false if no slot has this name and these
    // argument types. The direct connection makes sure the edit is done before the next line.
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "slotLinkEdited", Qt::DirectConnection,
                                      Q_ARG(QPersistentModelIndex, edited), Q_ARG(QString, link(10))));
    // Only the product state is filled in. The handle is taken after the deletion, so it stands
    // for product 3.
    ApplyOutcome outcome;
    outcome.productState = {QStringLiteral("已抢购"), QColor(255, 0, 0), true, QString()};
    QVERIFY(model->takeOutcome(model->handle(2), outcome));
    QCOMPARE(cell(2, ZiQiangPage::ColProductState), QStringLiteral("已抢购"));

    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 60000);
    QCOMPARE(model->rowCount(), 5);
    checkFilled(0, 0);
    // The edited row shows its new link's page, not the old one's.
    checkFilled(1, 10);
    // The state a run wrote stays; the rest of the row is filled.
    QCOMPARE(cell(2, ZiQiangPage::ColProductState), QStringLiteral("已抢购"));
    // checkFilled() does not fit this row, as it would expect the site's caption where the run's
    // state has to stay.
    QCOMPARE(cell(2, ZiQiangPage::ColTitle), m_site->catalog().product(id(3))->title);
    checkFilled(3, 4);
    checkFilled(4, 5);
    // The deleted link is gone from the database, and the edited one was replaced in its old
    // place.
    QCOMPARE(m_fx->storedLinks(), (QStringList {link(0), link(10), link(3), link(4), link(5)}));

    // Cleared while loading: the answers land nowhere.
    m_page = std::make_unique<ZiQiangPage>();
    // The old page and its model were destroyed when the new page was assigned, so `model` must
    // not be used from here on. The new page lists the five stored links and is emptied before the
    // event loop can bring an answer.
    m_page->slotClearAllZiLink();
    QCOMPARE(m_page->model()->rowCount(), 0);
    // Loading has to come to an end even though no row is left to receive an answer. The row count
    // is checked again after it, as a late answer could have brought a row back.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 60000);
    QCOMPARE(m_page->model()->rowCount(), 0);
    QVERIFY(m_fx->storedLinks().isEmpty());
}

// The plain Qt main is enough, as these tests use no browser driver. The moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestZiLoading)
#include "test_zi_loading.moc"
