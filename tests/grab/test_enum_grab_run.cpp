// The grab run of the enumerated-grab page with a real, logged-in browser driver against the demo site.

#include "browser/BrowserTestSupport.h"
#include "grab/EnumPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"
#include "history/ApplyHistory.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The same name is used to log in, to hand the driver to the session, to ask the site for click
// counts and to check the history records, so these must stay in step.
const QString kAccount = QStringLiteral("demo");

// The newest pass took no entries.
bool emptyPassLogged()
{
    // Before a run has logged its first pass the list is empty, and the check below keeps first()
    // from being called on it.
    const QStringList pass = LogCapture::from(QStringLiteral("start_chongxin_meiju"));
    return !pass.isEmpty() && !pass.first().contains(QStringLiteral("^^"));
}

} // namespace

// Clicks the page's own buttons and then compares the site's click counts with the table, the
// message boxes and the log. One site and one logged-in driver serve the whole class, while the
// environment and the log capture are made anew for each test. The tests watch the site's counters
// through RunTrigger to act in the middle of a run, so they depend on the records being reset in
// init().
class TestEnumGrabRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checksBeforeTheRun_data();
    void checksBeforeTheRun();
    void pauseWithEmptyTable();
    void statesFollowCaptions_data();
    void statesFollowCaptions();
    void pauseDuringFiveRowRun();
    void pauseConfirmedBeforeTheRun();
    void rowsUntickedDuringRun();
    void tableChangedDuringRun_data();
    void tableChangedDuringRun();
    void closingEndsRun();

private:
    // Rows for the products, all ticked or none.
    void fill(EnumQiangPage& page, const QList<const DemoProduct*>& products, bool ticked = true);
    QList<const DemoProduct*> grabProducts(int count);
    // How often the site has counted a click on this product from the test account since the
    // records were last reset.
    int clicks(const DemoProduct* product) { return m_site->clickCount(product->id, kAccount); }

    DemoSiteFixture m_site;
    // Created and logged in once by initTestCase(), then handed to the account session again
    // before each test.
    WebBrowserClick* m_driver = nullptr;
    std::unique_ptr<EnumPageFixture> m_env;
    std::unique_ptr<LogCapture> m_log;
};

// Logs in once for the whole class, because a real browser login can take up to 30 seconds. The
// environment made here serves just that login and is dropped at the end, as init() builds one for
// each test.
void TestEnumGrabRun::initTestCase()
{
    QVERIFY(m_site.isRunning());
    m_env = std::make_unique<EnumPageFixture>();
    m_driver = new WebBrowserClick;
    m_driver->setLoginUrl(m_site->loginUrl());
    // The spy has to exist before login() is called, or a quick success signal could be missed.
    QSignalSpy success(m_driver, &WebBrowserClick::sigLoginSucess);
    m_driver->login(kAccount, QStringLiteral("demo123"));
    QTRY_COMPARE_WITH_TIMEOUT(success.size(), 1, 30000);
    m_env.reset();
}

void TestEnumGrabRun::init()
{
    m_env = std::make_unique<EnumPageFixture>();
    m_log = std::make_unique<LogCapture>();
    G_WAIT_SEC = 0;
    // The list pages' links are the demo site's: only the configured site's links become rows.
    G_ALL_GOODS_URL = m_site->listUrl();
    // The driver logged in above is the account's login.
    AccountSession::instance()->adoptDrivers({m_driver}, kAccount);
    // The site outlives the single test and the tests compare absolute counts, so clicks and
    // requests of an earlier test must not be carried over.
    m_site.resetRecords();
}

void TestEnumGrabRun::cleanup()
{
    // Some tests give products other captions on the shared site; the catalog's own captions are
    // put back so that the next test starts from them.
    for (const DemoProduct& product : m_site->catalog().products())
        m_site->setCaption(product.id, product.caption);
    // Taken down in the reverse order of init(): the log capture goes before the environment it
    // was made in.
    m_log.reset();
    m_env.reset();
}

void TestEnumGrabRun::fill(EnumQiangPage& page, const QList<const DemoProduct*>& products, bool ticked)
{
    // The rows come in through the page's own list parser, from a generated list page, rather than
    // being written into the model directly. The count check shows that no product was dropped or
    // merged on the way.
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    QCOMPARE(page.model()->rowCount(), products.size());
    if (ticked)
        page.slotQuanXuan();
}

QList<const DemoProduct*> TestEnumGrabRun::grabProducts(int count)
{
    return EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, count);
}

void TestEnumGrabRun::checksBeforeTheRun_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty table") << 0 << false << true << "请检查是否采集到或是否选择商品";
    // Both conditions fail here, and the expected message is the one about the selection: the
    // ticked rows are checked before the login.
    QTest::newRow("no ticked row, not logged in") << 2 << false << false << "请检查是否采集到或是否选择商品";
    QTest::newRow("not logged in") << 2 << true << false << "请先登录，再抢购。";
}

void TestEnumGrabRun::checksBeforeTheRun()
{
    QFETCH(int, rows);
    QFETCH(bool, ticked);
    QFETCH(bool, loggedIn);
    QFETCH(QString, message);
    // Undoes the adoptDrivers() call of init(), which leaves the session without a login for this
    // case.
    if (!loggedIn)
        AccountSession::instance()->reset();
    EnumQiangPage page(nullptr);
    fill(page, grabProducts(rows), ticked);
    page.grabButton()->click();
    QVERIFY(waitForRunEnd(page.grabRun()));
    QCOMPARE(EnumPageFixture::messageTexts(), QStringList{EnumPageFixture::notice(message)});
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("提示"));
    QVERIFY(page.grabButton()->isEnabled());
    QVERIFY(page.collectButton()->isEnabled());
    QCOMPARE(m_site->totalClicks(), 0);
    QCOMPARE(EnumPageFixture::cell(page, 0, 5), rows ? QStringLiteral("待申请") : QStringLiteral("<none>"));
}

// With no rows the pause button gives a plain information box instead of the yes/no question, and
// no pause request is left behind.
void TestEnumGrabRun::pauseWithEmptyTable()
{
    EnumQiangPage page(nullptr);
    page.pauseButton()->click();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Information);
    QCOMPARE(EnumPageFixture::messageTexts(), QStringList{EnumPageFixture::notice(QStringLiteral("表中没有商品信息,无需暂停。"))});
    QVERIFY(!page.pauseRequested());
}

void TestEnumGrabRun::statesFollowCaptions_data()
{
    QTest::addColumn<int>("jianlou");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("applyStates");
    QTest::addColumn<QStringList>("productStates");

    // One caption per product, so the column lists below are read by position: entry i is what row
    // i shows after its third apply. The apply state "待申请" stands for a row that the apply did not
    // write to.
    const QStringList captions = {"即将上线", "我要抢购", "抢购中，请稍候", "抢购成功", "活动结束", "还有机会", "", "已申请"};
    // In this mode the captions "还有机会" and the empty one both lead to "正在申请" with the product
    // state "还有机会". "已申请" changes nothing.
    QTest::newRow("enum_jianlou 1")
        << 1 << captions
        << QStringList{"即将上线(检测第3次)", "正在抢购(第3次)", "正在抢购(第3次)", "正在抢购(第3次)",
                       "继续抢购(第3次)", "正在申请(第3次)", "正在申请(第3次)", "待申请"}
        << QStringList{"即将上线", "我要抢购", "已抢购", "已抢购", "活动结束", "还有机会", "还有机会", "我要抢购"};
    // Here "还有机会" and the empty caption leave the row as it was, so three rows keep "待申请" and
    // "我要抢购". The first five rows come out as in the other mode.
    QTest::newRow("enum_jianlou 0")
        << 0 << captions
        << QStringList{"即将上线(检测第3次)", "正在抢购(第3次)", "正在抢购(第3次)", "正在抢购(第3次)",
                       "继续抢购(第3次)", "待申请", "待申请", "待申请"}
        << QStringList{"即将上线", "我要抢购", "已抢购", "已抢购", "活动结束", "我要抢购", "我要抢购", "我要抢购"};
}

// Runs three full passes over eight products with eight different captions, then checks the same
// results in four places: the applyResult signal, the table, the history database and the site's
// request list.
void TestEnumGrabRun::statesFollowCaptions()
{
    QFETCH(int, jianlou);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, applyStates);
    QFETCH(QStringList, productStates);

    const QList<const DemoProduct*> products = grabProducts(captions.size());
    for (int i = 0; i < products.size(); ++i)
        m_site->setCaption(products.at(i)->id, captions.at(i));
    // The run history in a real database file.
    {
        // The block ends the life of db early: Qt wants no QSqlDatabase object left on a
        // connection when removeDatabase() is called at the end.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_env->path(QStringLiteral("links.db")));
        QVERIFY(db.open());
        QVERIFY(ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks()));
    }
    // Runs on an early return from a failed check too. It is declared before the page, so the page
    // is destroyed first, then the history is closed, then the connection under it is closed and
    // removed. The false argument keeps database() from opening the connection again.
    auto closeDatabase = qScopeGuard([] {
        ApplyHistory::instance()->close();
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    });
    EnumQiangPage page(nullptr);
    fill(page, products);
    G_ENUM_JIANLOU = jianlou;
    // The states each apply of pass 3 wrote (a pause then shows "已暂停" in place of running states).
    QStringList written(products.size());
    connect(page.grabRun(), &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex& row, const ApplyOutcome& outcome) {
            // The texts carry the pass number, so the results of passes 1 and 2 would not match
            // the expected "第3次". An apply that changes nothing leaves an empty string here.
            if (outcome.pass == 3)
                written[row.row()] = outcome.applyState.text;
        });

    // Pause once the last product has been applied for in pass 3.
    RunWatchdog watchdog([&page] { page.pauseRunNow(); });
    // Rows are applied for from top to bottom, so a third click on the last product means that the
    // others have had theirs. The pause comes while that last apply is still under way.
    RunTrigger pause([&] { return clicks(products.last()) == 3; }, [&page] { page.pauseButton()->click(); });
    page.grabButton()->click();
    QVERIFY(waitForRunEnd(page.grabRun()));
    QVERIFY(pause.fired());

    const QList<ApplyRecord> records = ApplyHistory::instance()->load();
    // Eight products times three passes make 24 records. The apply that was running when the pause
    // came must be among them, and so must those that changed no state.
    QCOMPARE(records.size(), 3 * products.size());
    for (int row = 0; row < products.size(); ++row) {
        QCOMPARE(clicks(products.at(row)), 3);
        // False for the rows whose expected state is still "待申请"; for them the signal and the
        // history hold empty texts, while the table keeps its old cells.
        const bool changed = applyStates.at(row) != QStringLiteral("待申请");
        QCOMPARE(written.at(row), changed ? applyStates.at(row) : QString());
        // After the confirmed pause no row claims to be running; every state cell shows its text as tooltip.
        const QString shown = changed ? QStringLiteral("已暂停") : QStringLiteral("待申请");
        QCOMPARE(EnumPageFixture::cell(page, row, 5), shown);
        QCOMPARE(EnumPageFixture::cell(page, row, 6), productStates.at(row));
        // The tooltip is expected as rich text made from the plain cell text. Empty text is passed
        // through because convertFromPlainText() would turn it into an empty paragraph, which is
        // not an empty string.
        auto plain = [](const QString& text) {
            return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
        };
        QCOMPARE(ProductTable::stateToolTip(page.table()->model()->index(row, 5)), plain(shown));
        QCOMPARE(ProductTable::stateToolTip(page.table()->model()->index(row, 6)), plain(productStates.at(row)));

        // One history record per apply; the one of pass 3 holds what was read and written.
        ApplyRecord last;
        // The link in column 7 ties a record to its row, and the pass number picks one of the
        // product's three records.
        for (const ApplyRecord& record : records) {
            if (record.link == EnumPageFixture::cell(page, row, 7) && record.pass == 3)
                last = record;
        }
        QCOMPARE(last.pass, 3);
        QCOMPARE(last.tab, QStringLiteral("枚举抢购"));
        QCOMPARE(last.account, kAccount);
        QCOMPARE(last.title, EnumPageFixture::cell(page, row, 0));
        QCOMPARE(last.caption, captions.at(row));
        QCOMPARE(last.applyState, changed ? applyStates.at(row) : QString());
        QCOMPARE(last.productState, changed ? productStates.at(row) : QString());
        if (applyStates.at(row) != QStringLiteral("待申请")) {
            // Cells written by an apply are bold and red, in both the apply state and the product
            // state column.
            for (int column : {5, 6}) {
                const QModelIndex cell = page.model()->index(row, column);
                QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
                QVERIFY(cell.data(Qt::FontRole).value<QFont>().bold());
            }
        }
    }
    QVERIFY(page.grabButton()->isEnabled());
    QVERIFY(page.collectButton()->isEnabled());
    QVERIFY(!page.pauseRequested());

    // Every request for a product page carries the changing time parameter.
    const QRegularExpression form(QStringLiteral("^/item/\\d+\\.html\\?time=\\d\\d:\\d\\d:\\d\\d\\d{1,2}$"));
    int productRequests = 0;
    for (const QString& path : m_site->requestedPaths()) {
        if (path.startsWith(QLatin1String("/item/"))) {
            ++productRequests;
            // The time is hh:mm:ss followed directly by one or two more digits, so
            // "?time=09:05:077" passes and "?time=09:05:07" does not.
            QVERIFY2(form.match(path).hasMatch(), qPrintable(path));
        }
    }
    // One page request per apply, 24 for eight products: no page is loaded twice for the same
    // apply and none is skipped.
    QCOMPARE(productRequests, 3 * products.size());

    const QStringList lines = LogCapture::lines();
    // The pattern takes the marker as a whole first word, so a longer word that merely begins with
    // it does not count. Three passes must give at least three lines of each.
    for (const char* marker : {"start_chongxin_meiju", "ssssurl", "startClickUrlLink_start", "getstr", "current_url"})
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^%1( |$)").arg(marker))).size() >= 3, marker);
    // Pass 3 reached the last product, whose index counted from 0 is 7. The check for
    // "qiang_num_id 4 0" further down shows that no fourth pass began.
    QVERIFY(lines.contains(QStringLiteral("qiang_num_id 3 %1").arg(products.size() - 1)));
    QVERIFY(lines.contains(QStringLiteral("暂停所有操作")));
    QVERIFY(!lines.contains(QStringLiteral("qiang_num_id 4 0")));
}

void TestEnumGrabRun::pauseDuringFiveRowRun()
{
    const QList<const DemoProduct*> products = grabProducts(5);
    EnumQiangPage page(nullptr);
    fill(page, products);

    RunWatchdog watchdog([&page] { page.pauseRunNow(); });
    // The pause is asked for during the second row's apply. That apply is finished and the run
    // stops before the third row, which gives the counts 1, 1, 0, 0, 0.
    RunTrigger pause([&] { return clicks(products.at(1)) == 1; }, [&page] { page.pauseButton()->click(); });
    page.grabButton()->click();
    QVERIFY(waitForRunEnd(page.grabRun()));
    QVERIFY(pause.fired());

    const QList<int> expected = {1, 1, 0, 0, 0};
    for (int row = 0; row < 5; ++row)
        QCOMPARE(clicks(products.at(row)), expected.at(row));
    // The rows applied for show the pause, the others kept their states.
    QCOMPARE(EnumPageFixture::cell(page, 0, 5), QStringLiteral("已暂停"));
    QCOMPARE(EnumPageFixture::cell(page, 1, 5), QStringLiteral("已暂停"));
    QCOMPARE(EnumPageFixture::cell(page, 2, 5), QStringLiteral("待申请"));
    QCOMPARE(page.runStatusPanel()->progressLabel()->text(), QStringLiteral("已暂停（共1轮）"));
    // -1 means that no row is marked as the current one once the run is over.
    QCOMPARE(page.runStatusPanel()->highlightedRow(), -1);
    QVERIFY(page.grabButton()->isEnabled());
    QVERIFY(page.collectButton()->isEnabled());
    QVERIFY(!page.pauseRequested());
    const QList<MessageBoxes::Request> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().kind, MessageBoxes::Kind::Question);
    QCOMPARE(shown.first().text, QStringLiteral("是否暂停所有枚举抢购？"));
}

void TestEnumGrabRun::pauseConfirmedBeforeTheRun()
{
    EnumQiangPage page(nullptr);
    fill(page, grabProducts(2));
    // Queues a single "no" for the first click on the pause button. The second click finds no
    // queued answer and gets the default, which is yes.
    MessageBoxes::queueQuestionAnswer(false);
    page.pauseButton()->click();
    QVERIFY(!page.pauseRequested());
    page.pauseButton()->click();
    // Answered yes with no run going: there is nothing to pause, and no request is left for the next run.
    QVERIFY(!page.pauseRequested());

    // The next run applies as usual until it is paused.
    RunWatchdog watchdog([&page] { page.pauseRunNow(); });
    RunTrigger pause([&] { return m_site->totalClicks() >= 1; }, [&page] { page.pauseRunNow(); });
    page.grabButton()->click();
    QVERIFY(waitForRunEnd(page.grabRun()));
    QVERIFY(pause.fired());
    QVERIFY(m_site->totalClicks() >= 1);
    // The pause that ended this run must not stay set, or it would stop the next run as well.
    QVERIFY(!page.pauseRequested());
    QVERIFY(page.grabButton()->isEnabled());
    QVERIFY(page.collectButton()->isEnabled());
}

void TestEnumGrabRun::rowsUntickedDuringRun()
{
    const QList<const DemoProduct*> products = grabProducts(2);
    EnumQiangPage page(nullptr);
    fill(page, products);
    ProductRowModel* rows = page.model();

    // The second row is unticked while the first is applied for: it is skipped when its turn comes.
    // Then the first goes as well; passes without ticked rows still end on a confirmed pause.
    RunWatchdog watchdog([&page] { page.pauseRunNow(); });
    RunTrigger untick([&] { return clicks(products.at(0)) == 1; },
        [&] {
            // The tick is the check state of the name column's cell. Both rows are unticked in one
            // step, while the first row's apply is still running.
            rows->setData(rows->index(1, EnumQiangPage::NameColumn), Qt::Unchecked, Qt::CheckStateRole);
            rows->setData(rows->index(0, EnumQiangPage::NameColumn), Qt::Unchecked, Qt::CheckStateRole);
        });
    // Waits for a pass that found no ticked row, so the pause is tested on a run that has nothing
    // to apply for. Asking for untick.fired() first keeps the pause from coming before the rows
    // were unticked.
    RunTrigger pause([&] { return untick.fired() && emptyPassLogged(); },
                  [&page] { page.pauseButton()->click(); });
    page.grabButton()->click();
    QVERIFY(waitForRunEnd(page.grabRun()));
    QVERIFY(pause.fired());
    QCOMPARE(clicks(products.at(0)), 1);
    QCOMPARE(clicks(products.at(1)), 0);
    QVERIFY(page.grabButton()->isEnabled());
    QVERIFY(!page.pauseRequested());
}

void TestEnumGrabRun::tableChangedDuringRun_data()
{
    QTest::addColumn<bool>("clearAll");
    QTest::newRow("applied row removed") << false;
    QTest::newRow("table cleared") << true;
}

void TestEnumGrabRun::tableChangedDuringRun()
{
    QFETCH(bool, clearAll);
    const QList<const DemoProduct*> products = grabProducts(2);
    // With this caption the apply would write "即将上线" states. The second product's row should keep
    // "待申请" and "我要抢购", so a result landing on the wrong row would be seen.
    m_site->setCaption(products.at(0)->id, QStringLiteral("即将上线"));
    EnumQiangPage page(nullptr);
    fill(page, products, false);
    ProductRowModel* rows = page.model();
    // Just the first row is ticked; after it is gone the second row gives the run nothing to do,
    // and its click count must stay 0.
    rows->setData(rows->index(0, EnumQiangPage::NameColumn), Qt::Checked, Qt::CheckStateRole);

    // While the first row is applied for it goes away; its result must not land on the row that moves up.
    RunWatchdog watchdog([&page] { page.pauseRunNow(); });
    // The site has counted the click but the apply has not yet reported back, which is the moment
    // when a result could meet a changed table.
    RunTrigger change([&] { return clicks(products.at(0)) == 1; }, [&] {
        if (clearAll)
            page.clearButton()->click();
        else
            rows->removeRows(0, 1);
    });
    RunTrigger pause([&] { return change.fired() && emptyPassLogged(); },
                  [&page] { page.pauseButton()->click(); });
    page.grabButton()->click();
    QVERIFY(waitForRunEnd(page.grabRun()));
    // A table with no rows left ends the run by itself.
    QCOMPARE(pause.fired(), !clearAll);
    QCOMPARE(clicks(products.at(0)), 1);
    QCOMPARE(clicks(products.at(1)), 0);
    if (clearAll) {
        QCOMPARE(rows->rowCount(), 0);
        QCOMPARE(page.runStatusPanel()->progressLabel()->text(), QStringLiteral("抢购已停止：表中的商品都已移除"));
    } else {
        QCOMPARE(rows->rowCount(), 1);
        // The link shows that the row now at index 0 is the second product, moved up, before its
        // states are checked.
        QCOMPARE(EnumPageFixture::cell(page, 0, 7), m_site->productUrl(products.at(1)->id));
        QCOMPARE(EnumPageFixture::cell(page, 0, 5), QStringLiteral("待申请"));
        QCOMPARE(EnumPageFixture::cell(page, 0, 6), QStringLiteral("我要抢购"));
    }
    QVERIFY(page.grabButton()->isEnabled());
    QVERIFY(!page.pauseRequested());
}

void TestEnumGrabRun::closingEndsRun()
{
    const QList<const DemoProduct*> products = grabProducts(3);
    EnumQiangPage page(nullptr);
    fill(page, products);
    RunWatchdog watchdog([&page] { page.pauseRunNow(); });
    // Marks the application as closing during the first of three ticked rows. The total of one
    // click shows that no further row was started, and the run ends without the pause button.
    RunTrigger close([&] { return clicks(products.at(0)) == 1; }, [] { AppShutdown::markClosing(); });
    page.grabButton()->click();
    QVERIFY(waitForRunEnd(page.grabRun()));
    QVERIFY(close.fired());
    QCOMPARE(m_site->totalClicks(), 1);
    QVERIFY(page.grabButton()->isEnabled());
    QVERIFY(page.collectButton()->isEnabled());
}

KORVEL_WEB_TEST_MAIN(TestEnumGrabRun)
#include "test_enum_grab_run.moc"
