// The enumerated-grab page: its controls, the product table and the collection from the demo site.

#include "grab/EnumPageFixture.h"
#include "support/DemoSiteFixture.h"

#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "grab/ProductTable.h"
#include "kit/FetchQueue.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

// Foreground colours the tests expect: blue for the two state columns, red for a ticked name cell,
// black for a name cell whose tick was taken away again.
const QColor kBlue(0, 0, 204);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);

// Paths of the list pages requested, in order (pictures left out).
QStringList listRequests(DemoSite& site)
{
    // Pictures are left out by their prefix and all else is kept, so the helper serves /list as
    // well as /cat/clnz, /dup or /mixed. A stray request for some other path would stay in the
    // result and fail the comparison.
    QStringList paths;
    for (const QString& path : site.requestedPaths()) {
        if (!path.startsWith(QLatin1String("/img/")))
            paths << path;
    }
    return paths;
}

// A cell without a font of its own yields a default QFont, so it counts as not bold as long as the
// application's font isn't.
bool isBold(const QModelIndex& index)
{
    return index.data(Qt::FontRole).value<QFont>().bold();
}

// A cell with no foreground yields an invalid QColor, which equals none of the constants above.
// Comparing with kBlack therefore proves that black was really set.
QColor colour(const QModelIndex& index)
{
    return index.data(Qt::ForegroundRole).value<QColor>();
}

// A cell with no alignment yields 0, which can't be mistaken for centred (AlignHCenter 4 |
// AlignVCenter 128 = 132).
int alignment(const QModelIndex& index)
{
    return index.data(Qt::TextAlignmentRole).toInt();
}

} // namespace

// Drives EnumQiangPage against the local demo site. Most tests build their own page and fill its
// table in one of two ways: collect() goes through the edits, the button and HTTP, while
// parseListPage() takes generated HTML directly. The site lives as long as the test object,
// whereas the fixture is made anew around each test function and each data row. The page also
// depends on the globals G_ALL_GOODS_URL and G_ENUM_JIANLOU, so the moment a test sets them,
// before or after building the page, is part of the test.
class TestEnumPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndStart();
    void startsTickedWhenConfigured();
    void sortChoices();
    void categoryChoices();
    void pickUpCheckBoxWritesAtOnce();
    void tickingStylesNameCells();
    void doubleClickOpensOnlyLinks();
    void thumbnailClickShowsPreview();
    void clearAsksFirst();
    void stateCellsShowTheirFullText_data();
    void stateCellsShowTheirFullText();

    void rangeMessages_data();
    void rangeMessages();
    void collectUrls_data();
    void collectUrls();
    void collectedRows();
    void duplicateStopsThePage();
    void waitingFilter_data();
    void waitingFilter();
    void brokenPages_data();
    void brokenPages();
    void faultsNameWhatIsMissing_data();
    void faultsNameWhatIsMissing();
    void listLinksPassTheSiteCheck();
    void stateToolTipIsPlainText();
    void tableClearedDuringCollection_data();
    void tableClearedDuringCollection();
    void closingEndsCollection();

private:
    // Collects pages from..to with the page's current choices.
    void collect(EnumQiangPage& page, int from, int to);

    // Shared by all tests. init() resets its delay and its records but not the pages, failures or
    // answer rules a test has set, so a test that must not leave those behind takes them away
    // itself.
    DemoSiteFixture m_site;
    // Held by pointer so that init() and cleanup() can build and destroy it for each run.
    std::unique_ptr<EnumPageFixture> m_env;
};

// Runs once before everything else. If it fails, Qt Test runs none of the test functions, which
// spares a row of misleading failures when the demo site didn't start.
void TestEnumPage::initTestCase()
{
    QVERIFY(m_site.isRunning());
}

// Runs before each test function and each data row. The list address is set again because several
// tests point it at pages of their own, and the records are emptied so that request checks see
// just the current run.
void TestEnumPage::init()
{
    m_env = std::make_unique<EnumPageFixture>();
    G_ALL_GOODS_URL = m_site->listUrl();
    m_site->setDelay(0);
    m_site.resetRecords();
}

// Qt Test calls this after the test function has returned, even after a failed check. The page is
// a local of that function, so it is gone before the fixture is destroyed.
void TestEnumPage::cleanup()
{
    m_env.reset();
}

void TestEnumPage::collect(EnumQiangPage& page, int from, int to)
{
    page.fromPageEdit()->setText(QString::number(from));
    page.toPageEdit()->setText(QString::number(to));
    page.collectButton()->click();
    QVERIFY(EnumPageFixture::waitForCollection(page));
}

void TestEnumPage::layoutAndStart()
{
    EnumQiangPage page(nullptr);
    QTableView* table = page.table();
    QCOMPARE(table->model(), page.model());
    QCOMPARE(page.model()->columnCount(), 9);
    const QStringList headers = {"商品名称", "缩略图", "下单价", "剩余份数", "抢购价", "申请状态", "商品状态",
        "商品链接(双击可打开)", "图片链接"};
    // The columns of numbers and the thumbnail keep their widths; the others follow the view.
    const QMap<int, int> widths = {{1, 50}, {2, 64}, {3, 60}, {4, 65}};
    for (int column = 0; column < 9; ++column) {
        QCOMPARE(page.model()->headerData(column, Qt::Horizontal).toString(), headers.at(column));
        if (widths.contains(column))
            QCOMPARE(table->columnWidth(column), widths.value(column));
    }
    QVERIFY(!table->horizontalHeader()->sectionsClickable());
    QCOMPARE(table->focusPolicy(), Qt::NoFocus);

    QCOMPARE(page.collectButton()->text(), QStringLiteral("采集"));
    QCOMPARE(page.grabButton()->text(), QStringLiteral("抢购"));
    QCOMPARE(page.pauseButton()->text(), QStringLiteral("暂停"));
    QCOMPARE(page.clearButton()->text(), QStringLiteral("清空所有"));
    QCOMPARE(page.selectAllButton()->text(), QStringLiteral("全选"));
    for (QPushButton* button : {page.collectButton(), page.grabButton(), page.pauseButton()})
        QCOMPARE(button->size(), QSize(48, 25));
    for (QPushButton* button : {page.clearButton(), page.selectAllButton()}) {
        QCOMPARE(button->size(), QSize(72, 25));
        QCOMPARE(button->objectName(), QStringLiteral("okButton"));
    }
    QCOMPARE(page.fromPageEdit()->text(), QStringLiteral("1"));
    QCOMPARE(page.toPageEdit()->text(), QStringLiteral("1"));
    QCOMPARE(page.fromPageEdit()->width(), 22);
    QCOMPARE(page.jianLouCheckBox()->text(), QStringLiteral("开启待追加"));
    QVERIFY(!page.jianLouCheckBox()->isChecked());

    QCOMPARE(page.sortKey(), QStringLiteral("default"));
    QCOMPARE(page.sortOrder(), QStringLiteral("asc"));
    QCOMPARE(page.categoryCode(), QStringLiteral("list"));
    QCOMPARE(page.sortGroup()->checkedId(), 0);
    QCOMPARE(page.sortCombo(0)->count(), 1);
    QCOMPARE(page.sortCombo(0)->itemText(0), QStringLiteral("按照网站默认"));
    QCOMPARE(page.sortCombo(2)->itemText(1), QStringLiteral("人气从高到低"));
    QCOMPARE(page.sortCombo(4)->itemText(0), QStringLiteral("份数从少到多"));
    QVERIFY(page.sortCombo(0)->isEnabled());
    for (int id = 1; id < 5; ++id)
        QVERIFY(!page.sortCombo(id)->isEnabled());
    QCOMPARE(page.categoryGroup()->buttons().size(), 11);
    QCOMPARE(page.categoryGroup()->checkedId(), 0);
    QCOMPARE(page.categoryGroup()->button(0)->text(), QStringLiteral("全部商品"));
    QCOMPARE(page.categoryGroup()->button(10)->text(), QStringLiteral("综合商品"));
}

void TestEnumPage::startsTickedWhenConfigured()
{
    // Has to be set before the page is built, because the constructor takes the check box's state
    // from it.
    G_ENUM_JIANLOU = 1;
    EnumQiangPage page(nullptr);
    QVERIFY(page.jianLouCheckBox()->isChecked());
    // The test sets just the global, and the stored value has to agree with it.
    QCOMPARE(m_env->configValue(QStringLiteral("main/enum_jianlou")).toInt(), 1);
    QCOMPARE(G_ENUM_JIANLOU, 1);
    // A new page must not start with a pause already asked for.
    QVERIFY(!page.pauseRequested());
}

// Key and order are kept apart: a radio click changes the key, a combo change sets the order. The
// order therefore survives a change of sort until a combo really changes.
void TestEnumPage::sortChoices()
{
    EnumQiangPage page(nullptr);
    page.sortGroup()->button(2)->click();
    QCOMPARE(page.sortKey(), QStringLiteral("hits"));
    QVERIFY(page.sortCombo(2)->isEnabled());
    QVERIFY(!page.sortCombo(0)->isEnabled());
    // Moves from entry 0 to entry 1, which is the change that turns "asc" into "desc".
    page.sortCombo(2)->setCurrentIndex(1);
    QCOMPARE(page.sortOrder(), QStringLiteral("desc"));

    // The order stays what the last combo change set, whatever the newly enabled combo shows.
    page.sortGroup()->button(3)->click();
    QCOMPARE(page.sortKey(), QStringLiteral("price"));
    QCOMPARE(page.sortOrder(), QStringLiteral("desc"));
    // Combo 3 shows its first entry while the order in force is still "desc" from combo 2. What is
    // shown and what is used may differ here.
    QCOMPARE(page.sortCombo(3)->currentIndex(), 0);
    for (int id = 0; id < 5; ++id)
        QCOMPARE(page.sortCombo(id)->isEnabled(), id == 3);

    // The combo already stands at 0, and QComboBox signals only real changes. Going to 1 first
    // makes the step back to 0 a change, and that step sets "asc".
    page.sortCombo(3)->setCurrentIndex(1);
    QCOMPARE(page.sortOrder(), QStringLiteral("desc"));
    page.sortCombo(3)->setCurrentIndex(0);
    QCOMPARE(page.sortOrder(), QStringLiteral("asc"));
    // The order has two choices, 0 and 1. Indexes on either side of them, including the -1 a combo
    // reports when nothing is selected, must leave the order alone.
    page.slotPaixuComobo(-1);
    page.slotPaixuComobo(2);
    QCOMPARE(page.sortOrder(), QStringLiteral("asc"));

    const QStringList keys = {"default", "time", "hits", "price", "num"};
    for (int id = 0; id < 5; ++id) {
        page.sortGroup()->button(id)->click();
        QCOMPARE(page.sortKey(), keys.at(id));
    }
    // The loop ended on id 4, "num". An id beyond the five sorts must keep that key.
    page.slotPaixuRadioClick(7);
    QCOMPARE(page.sortKey(), QStringLiteral("num"));
}

void TestEnumPage::categoryChoices()
{
    EnumQiangPage page(nullptr);
    page.categoryGroup()->button(5)->click();
    QCOMPARE(page.categoryCode(), QStringLiteral("jpnz"));
    page.categoryGroup()->button(10)->click();
    QCOMPARE(page.categoryCode(), QStringLiteral("zhsp"));
    // Ids just past either end of 0 to 10 keep the last valid code, here "zhsp" from button 10.
    page.slotFenLeiClick(11);
    page.slotFenLeiClick(-1);
    QCOMPARE(page.categoryCode(), QStringLiteral("zhsp"));
    page.categoryGroup()->button(0)->click();
    QCOMPARE(page.categoryCode(), QStringLiteral("list"));
}

// Each change of the box must reach both the stored configuration and the global, with no save
// step in between.
void TestEnumPage::pickUpCheckBoxWritesAtOnce()
{
    EnumQiangPage page(nullptr);
    page.jianLouCheckBox()->setChecked(true);
    // The stored value is 1 for ticked, not Qt::Checked, whose number is 2.
    QCOMPARE(m_env->configValue(QStringLiteral("main/enum_jianlou")).toInt(), 1);
    QCOMPARE(G_ENUM_JIANLOU, 1);
    page.jianLouCheckBox()->setChecked(false);
    QCOMPARE(m_env->configValue(QStringLiteral("main/enum_jianlou")).toInt(), 0);
    QCOMPARE(G_ENUM_JIANLOU, 0);
    // A partial state is no value: nothing is written.
    page.slotEnumJianLou(Qt::PartiallyChecked);
    // Qt::PartiallyChecked has the number 1, the same as the stored "on" value. A slot that stored
    // the state's number as it came would turn the mode on here.
    QCOMPARE(G_ENUM_JIANLOU, 0);
}

// The look of a name cell follows its tick: ticked is bold and red, unticked is plain and black.
// Restyling changes the model again from within a change, so the test also bounds the number of
// signals.
void TestEnumPage::tickingStylesNameCells()
{
    EnumQiangPage page(nullptr);
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购", "即将上线"}, 3);
    // Feeds the HTML straight to the parser, so the rows don't depend on a collection or its
    // timing.
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    ProductRowModel* model = page.model();
    QCOMPARE(model->rowCount(), 3);
    QVERIFY(!page.hasCheckedRow());

    // Created after the rows were added, so it counts just the changes that ticking causes.
    QSignalSpy changes(model, &ProductRowModel::dataChanged);
    page.selectAllButton()->click();
    for (int row = 0; row < 3; ++row) {
        const QModelIndex name = model->index(row, 0);
        QCOMPARE(name.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(name.data().toString(), products.at(row)->title);
        QVERIFY(isBold(name));
        QCOMPARE(colour(name), kRed);
        QCOMPARE(alignment(name), int(Qt::AlignHCenter | Qt::AlignVCenter));
    }
    // Styling a cell does not set off an endless chain of further changes.
    QVERIFY(changes.size() < 20);
    QVERIFY(page.hasCheckedRow());
    QCOMPARE(page.getCheckedRows().size(), 3);
    // A checked row is handed on as its row number, "^^" and its link, so the middle row gives
    // "1^^" followed by the text of column 7.
    QCOMPARE(page.getCheckedRows().at(1).text(), QStringLiteral("1^^") + EnumPageFixture::cell(page, 1, 7));

    // Starts the count afresh, so that the bound below applies to a single cell.
    changes.clear();
    QVERIFY(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(changes.size() < 5);
    QVERIFY(!isBold(model->index(1, 0)));
    QCOMPARE(colour(model->index(1, 0)), kBlack);
    QCOMPARE(page.getCheckedRows().size(), 2);
    QVERIFY(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(isBold(model->index(1, 0)));
    QCOMPARE(colour(model->index(1, 0)), kRed);

    // Other columns keep their look on a change.
    QVERIFY(model->setData(model->index(1, 5), QStringLiteral("x"), Qt::EditRole));
    // The new text must arrive while the blue colour stays: the handling of name cells must not
    // touch column 5.
    QCOMPARE(EnumPageFixture::cell(page, 1, 5), QStringLiteral("x"));
    QCOMPARE(colour(model->index(1, 5)), kBlue);
    QVERIFY(!isBold(model->index(1, 5)));
}

void TestEnumPage::doubleClickOpensOnlyLinks()
{
    EnumQiangPage page(nullptr);
    page.resize(1000, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 1);
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    QTableView* table = page.table();

    // A click on a cell already selected opens its editor once the double-click time has passed.
    auto settle = [] { QTest::qWait(QApplication::doubleClickInterval() + 150); };
    auto doubleClick = [table, &settle](int column) {
        const QModelIndex index = table->model()->index(0, column);
        table->scrollTo(index);
        const QPoint at = table->visualRect(index).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        settle();
    };
    // The editor of any cell of the row.
    auto editorOpen = [table] {
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            if (table->indexWidget(table->model()->index(0, column)))
                return true;
        }
        return false;
    };
    doubleClick(2);
    QVERIFY(m_env->opened().isEmpty());
    QVERIFY(!editorOpen());
    // One action: the browser, no editor left over the cell.
    doubleClick(7);
    QCOMPARE(m_env->opened(), QList<QUrl>{QUrl(m_site->productUrl(products.first()->id))});
    QVERIFY(!editorOpen());
    doubleClick(8);
    QCOMPARE(m_env->opened().size(), 2);
    QCOMPARE(m_env->opened().last(), QUrl(m_site->imageUrl(products.first()->id)));
    QVERIFY(!editorOpen());

    // A cell is still edited: by a click on it while it is selected.
    const QModelIndex link = table->model()->index(0, 7);
    table->scrollTo(link);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(link).center());
    settle();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(link).center());
    settle();
    QVERIFY(editorOpen());
    QCOMPARE(m_env->opened().size(), 2);
}

// Covers both ways in: the slot called with an index, and a real click on the painted picture.
void TestEnumPage::thumbnailClickShowsPreview()
{
    EnumQiangPage page(nullptr);
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 2);
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    // Looks through all top-level widgets, as the page offers no access to its previews. Hidden
    // ones are skipped because a closed preview may exist for a while before it is deleted.
    auto previews = [] {
        QList<PreviewSplash*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* splash = qobject_cast<PreviewSplash*>(widget); splash && splash->isVisible())
                found << splash;
        }
        return found;
    };
    // The picture is fetched after the click: a click elsewhere has shown nothing once every
    // fetch asked for so far (the rows' thumbnails) is over.
    FetchQueue* fetches = G_COMMON->fetchQueue();
    page.slotTableClicked(page.model()->index(0, 2));
    // An absence can't be waited for directly, so the queue is drained first. Without this wait
    // the check for zero previews could pass just because a picture was still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(fetches->pending(), 0, 30000);
    QCOMPARE(previews().size(), 0);
    page.slotTableClicked(page.model()->index(0, 1));
    QTRY_COMPARE(previews().size(), 1);
    // The preview is larger than the picture in the cell, which collectedRows() expects at 40 x
    // 30.
    QCOMPARE(previews().first()->pixmap().size(), QSize(120, 90));
    // A real click on the painted thumbnail is a click on its cell.
    page.resize(1000, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Row 1 must have its picture before the click, otherwise the click wouldn't land on a painted
    // thumbnail.
    QTRY_VERIFY_WITH_TIMEOUT(!EnumPageFixture::thumbnail(page, 1).isNull(), 30000);
    const QModelIndex thumbnail = page.model()->index(1, 1);
    page.table()->scrollTo(thumbnail);
    QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, page.table()->visualRect(thumbnail).center());
    // Two, because the preview of row 0 is still open.
    QTRY_COMPARE(previews().size(), 2);
    // A click closes a preview.
    QTest::mouseClick(previews().first(), Qt::LeftButton);
    QTRY_COMPARE(previews().size(), 1);
    // Previews are top-level windows, so the last one is closed here and not left on screen for
    // the next test.
    previews().first()->close();
}

void TestEnumPage::stateCellsShowTheirFullText_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("apply state, pass 12") << int(EnumQiangPage::ApplyStateColumn) << "正在抢购(第12次)" << true;
    QTest::newRow("apply state, coming soon")
        << int(EnumQiangPage::ApplyStateColumn) << "即将上线(检测第345次)" << true;
    QTest::newRow("apply state, pass 7") << int(EnumQiangPage::ApplyStateColumn) << "正在申请(第7次)" << true;
    QTest::newRow("product state") << int(EnumQiangPage::ProductStateColumn) << "还有机会" << true;
    QTest::newRow("apply state, a run of weeks")
        << int(EnumQiangPage::ApplyStateColumn) << "即将上线(检测第1234567次)" << false;
    QTest::newRow("product state, a refused link")
        << int(EnumQiangPage::ProductStateColumn) << "此链接非Tarvona官网链接" << false;
}

// The state columns are as wide as the states a run writes; a longer text is cut in the middle
// (the pass number stays) and the tooltip shows the whole text, whoever wrote the cell.
void TestEnumPage::stateCellsShowTheirFullText()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, whole);
    EnumQiangPage page(nullptr);
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 1);
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    QTableView* table = page.table();
    QVERIFY(page.model()->setData(page.model()->index(0, column), text, Qt::EditRole));
    page.resize(1000, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    auto* delegate = qobject_cast<StateCellDelegate*>(table->itemDelegateForColumn(column));
    QVERIFY(delegate);
    const QModelIndex index = table->model()->index(0, column);
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualRect(index);
    delegate->initStyleOption(&option, index);
    // What the cell shows fits in it and keeps the text's end with the pass number.
    const QString shown = option.text;
    QVERIFY2(option.fontMetrics.horizontalAdvance(shown) < table->columnWidth(column), qPrintable(shown));
    QCOMPARE(shown == text, whole);
    const qsizetype digit = text.indexOf(QRegularExpression("\\d"));
    if (digit >= 0)
        QVERIFY2(shown.endsWith(text.mid(digit)), qPrintable(shown));

    const QPoint at = table->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QVERIFY(delegate->helpEvent(&help, table, option, index));
    QTextDocument shownTip;
    QTRY_VERIFY(!QToolTip::text().isEmpty());
    shownTip.setHtml(QToolTip::text());
    QCOMPARE(shownTip.toPlainText(), text);
    QToolTip::hideText();
}

// Clearing throws away all collected rows, so it depends on the answer to a question: No keeps
// both rows, Yes removes them.
void TestEnumPage::clearAsksFirst()
{
    EnumQiangPage page(nullptr);
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 2);
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    // Must be queued before the click, since the question is answered while the click is being
    // handled.
    MessageBoxes::queueQuestionAnswer(false);
    page.clearButton()->click();
    QCOMPARE(page.model()->rowCount(), 2);
    page.clearButton()->click(); // no answer queued: Yes
    QCOMPARE(page.model()->rowCount(), 0);
    const QList<MessageBoxes::Request> shown = MessageBoxes::shown();
    // Both clicks asked, including the one answered No.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).kind, MessageBoxes::Kind::Question);
    QCOMPARE(shown.at(0).title, QStringLiteral("提示"));
    QCOMPARE(shown.at(0).text, QStringLiteral("是否确定清空所有采集数据？"));
    // Select all on an empty table does nothing.
    page.slotQuanXuan();
    QCOMPARE(page.model()->rowCount(), 0);
}

void TestEnumPage::rangeMessages_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("2 to 1") << "2"
                            << "1"
                            << "采集页数必须按照从小到达顺序";
    QTest::newRow("3 to 0") << "3"
                            << "0"
                            << "采集页数必须按照从小到达顺序";
    QTest::newRow("0 to 0") << "0"
                            << "0"
                            << "采集页数必须都大于0";
    QTest::newRow("letters") << "ab"
                             << "1"
                             << "采集页数必须都大于0";
    QTest::newRow("negative") << "-1"
                              << "2"
                              << "采集页数必须都大于0";
    QTest::newRow("201 pages") << "1"
                               << "201"
                               << "采集页数一次最多200页";
    QTest::newRow("1 to int max") << "1"
                                  << "2147483647"
                                  << "采集页数一次最多200页";
}

void TestEnumPage::rangeMessages()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    EnumQiangPage page(nullptr);
    page.fromPageEdit()->setText(from);
    page.toPageEdit()->setText(to);
    page.collectButton()->click();
    QCOMPARE(EnumPageFixture::messageTexts(), QStringList {EnumPageFixture::notice(message)});
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("提示"));
    QVERIFY(m_site->requestedPaths().isEmpty());
    QCOMPARE(page.model()->rowCount(), 0);
}

void TestEnumPage::collectUrls_data()
{
    QTest::addColumn<bool>("categoryBase");
    QTest::addColumn<int>("sortId");
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<int>("categoryId");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("default, list") << false << 0 << 0 << 3 << false << 1 << 3
                                   << QStringList {"/list?p=1", "/list?p=2", "/list?p=3"};
    QTest::newRow("default, category base")
        << true << 0 << 0 << 1 << false << 1 << 3 << QStringList {"/cat/clnz?p=1", "/cat/clnz?p=2", "/cat/clnz?p=3"};
    QTest::newRow("price desc") << false << 3 << 1 << 0 << false << 1 << 3
                                << QStringList {"/list?way=price&order=desc&p=1", "/list?way=price&order=desc&p=2",
                                       "/list?way=price&order=desc&p=3"};
    QTest::newRow("time asc, category ignored")
        << false << 1 << 0 << 4 << false << 2 << 3
        << QStringList {"/list?way=time&order=asc&p=2", "/list?way=time&order=asc&p=3"};
    QTest::newRow("waiting") << false << 0 << 0 << 0 << true << 1 << 2
                             << QStringList {"/list?type=wait&p=1", "/list?type=wait&p=2"};
    QTest::newRow("waiting, category base")
        << true << 0 << 0 << 6 << true << 3 << 3 << QStringList {"/cat/smjd?type=wait&p=3"};
}

void TestEnumPage::collectUrls()
{
    QFETCH(bool, categoryBase);
    QFETCH(int, sortId);
    QFETCH(int, comboIndex);
    QFETCH(int, categoryId);
    QFETCH(bool, waiting);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);

    if (categoryBase)
        G_ALL_GOODS_URL = m_site->categoryListBase();
    EnumQiangPage page(nullptr);
    page.sortGroup()->button(sortId)->click();
    page.sortCombo(sortId)->setCurrentIndex(1);
    page.sortCombo(sortId)->setCurrentIndex(comboIndex);
    page.categoryGroup()->button(categoryId)->click();
    page.jianLouCheckBox()->setChecked(waiting);
    page.grabButton()->setEnabled(false);
    collect(page, from, to);

    // The pages are asked for side by side, so they reach the site in any order; each once.
    QStringList requested = listRequests(m_site.site());
    requested.sort();
    expected.sort();
    QCOMPARE(requested, expected);
    QCOMPARE(EnumPageFixture::messageTexts(),
        QStringList {EnumPageFixture::notice(QStringLiteral("所有商品已经采集完毕!"))});
    QVERIFY(page.grabButton()->isEnabled());
}

void TestEnumPage::collectedRows()
{
    EnumQiangPage page(nullptr);
    collect(page, 1, 1);
    const auto listed = m_site->catalog()
                            .list(QStringLiteral("list"), QStringLiteral("default"), QStringLiteral("asc"), false)
                            .mid(0, m_site->productsPerPage());
    QList<const DemoProduct*> expected;
    for (const DemoProduct* product : listed) {
        if (product->listState == QStringLiteral("我要抢购") || product->listState == QStringLiteral("即将上线"))
            expected << product;
    }
    QVERIFY(expected.size() > 5);
    QVERIFY(expected.size() < listed.size());

    ProductRowModel* model = page.model();
    QCOMPARE(model->rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        const DemoProduct& product = *expected.at(row);
        QCOMPARE(EnumPageFixture::cell(page, row, 0), product.title);
        QCOMPARE(model->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The thumbnail cell shows the picture only, no text.
        QVERIFY(!model->index(row, 1).data(Qt::DisplayRole).isValid());
        QCOMPARE(EnumPageFixture::thumbnail(page, row).size(), QSize(40, 30));
        QCOMPARE(EnumPageFixture::cell(page, row, 2), DemoCatalog::priceText(product.orderPriceCents));
        QCOMPARE(EnumPageFixture::cell(page, row, 3), QStringLiteral("%1份").arg(product.remaining));
        QCOMPARE(EnumPageFixture::cell(page, row, 4), DemoCatalog::priceText(product.grabPriceCents));
        QCOMPARE(EnumPageFixture::cell(page, row, 5), QStringLiteral("待申请"));
        QCOMPARE(EnumPageFixture::cell(page, row, 6), product.listState);
        for (int column : {5, 6}) {
            QCOMPARE(colour(model->index(row, column)), kBlue);
            QVERIFY(!isBold(model->index(row, column)));
        }
        QCOMPARE(EnumPageFixture::cell(page, row, 7), m_site->productUrl(product.id));
        QCOMPARE(EnumPageFixture::cell(page, row, 8), m_site->imageUrl(product.id));
        for (int column : {0, 2, 3, 4, 5, 6, 7, 8})
            QCOMPARE(alignment(model->index(row, column)), int(Qt::AlignHCenter | Qt::AlignVCenter));
    }

    // A second collection of the same page stops at its first block: nothing new.
    MessageBoxes::clearShown();
    collect(page, 1, 1);
    QCOMPARE(model->rowCount(), expected.size());
    QCOMPARE(EnumPageFixture::messageTexts(),
        QStringList {EnumPageFixture::notice(QStringLiteral("所有商品已经采集完毕!"))});
}

void TestEnumPage::duplicateStopsThePage()
{
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购", "即将上线"}, 6);
    const QString base = m_site->baseUrl().toString();
    G_ALL_GOODS_URL = base + QStringLiteral("/dup");
    EnumQiangPage page(nullptr);

    m_site->setPage(QStringLiteral("/dup"), EnumPageFixture::listPage(base, {products.at(3)}));
    collect(page, 1, 1);
    QCOMPARE(page.model()->rowCount(), 1);

    // Fourth block already listed: blocks 1 to 3 are added, the rest of the page is not looked at;
    // the next page is still fetched.
    m_site->setPage(QStringLiteral("/dup"), EnumPageFixture::listPage(base, products));
    m_site.resetRecords();
    collect(page, 1, 2);
    QStringList requested = listRequests(m_site.site());
    requested.sort();
    QCOMPARE(requested, (QStringList {"/dup?p=1", "/dup?p=2"}));
    QCOMPARE(page.model()->rowCount(), 4);
    for (int row = 1; row < 4; ++row)
        QCOMPARE(EnumPageFixture::cell(page, row, 7), m_site->productUrl(products.at(row - 1)->id));
}

void TestEnumPage::waitingFilter_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("expectedStates");

    QTest::newRow("off") << 0 << false << QStringList {"我要抢购", "即将上线"};
    QTest::newRow("ticked, configured") << 1 << true << QStringList {"待追加", "待追加", "待追加"};
    // The mode needs both the box and the configured value.
    QTest::newRow("ticked, then configured 0") << 0 << true << QStringList {"我要抢购", "即将上线"};
}

void TestEnumPage::waitingFilter()
{
    QFETCH(int, configured);
    QFETCH(bool, ticked);
    QFETCH(QStringList, expectedStates);

    const DemoCatalog& catalog = m_site->catalog();
    QList<const DemoProduct*> products;
    // One product per state, in this fixed order. In each mode the ones left out come first, and
    // the comparison of links at the end relies on that.
    for (const QString& state : {"活动结束", "待追加", "我要抢购", "即将上线"})
        products << EnumPageFixture::productsIn(catalog, {state}, 1);
    const QString base = m_site->baseUrl().toString();
    m_site->setPage(QStringLiteral("/mixed"), EnumPageFixture::listPage(base, products));
    G_ALL_GOODS_URL = base + QStringLiteral("/mixed");

    EnumQiangPage page(nullptr);
    page.jianLouCheckBox()->setChecked(ticked);
    // Must come after setChecked(), which writes the global itself. This order makes it possible
    // to have the box ticked and the value 0.
    G_ENUM_JIANLOU = configured;
    collect(page, 1, 1);
    QStringList states;
    QStringList links;
    for (int row = 0; row < page.model()->rowCount(); ++row) {
        states << EnumPageFixture::cell(page, row, 6);
        links << EnumPageFixture::cell(page, row, 7);
    }
    QCOMPARE(states, expectedStates);
    // Gives the offset from row to product. With the mode off it is 4 - 2 = 2, so the rows are
    // products 2 and 3; in waiting mode it is 4 - 3 = 1, so they are products 1 to 3.
    const int skipped = products.size() - expectedStates.size();
    for (int row = 0; row < links.size(); ++row)
        QCOMPARE(links.at(row), m_site->productUrl(products.at(row + skipped)->id));
}

void TestEnumPage::brokenPages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("failure"); // empty: the page came back

    const QByteArray good = DemoCatalog::listPage(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("x"),
        EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 3), 1, 1);
    // An empty answer is no page: the collection says which address gave nothing.
    QTest::newRow("empty") << QByteArray() << 0 << "网站回答了空白内容";
    QTest::newRow("no separators") << QByteArray("<html><body>我要抢购 查看此商品 href=\"x\">a</a></body></html>") << 0
                                   << "";
    // Bytes that are not a whole page are not read at all.
    QTest::newRow("cut short") << good.left(good.indexOf("goodsShow-btn") + 20) << 0 << "没有完整收到";
    QTest::newRow("binary junk") << QByteArray("\xff\xfe\x00\x01goodsShow-tit\x80\x81", 12) + QByteArray(5000, '\x9c')
                                 << 0 << "页面无法识别";
    QTest::newRow("huge block") << "goodsShow-tit" + QByteArray(3 * 1024 * 1024, 'z') + good << 3 << "";
}

void TestEnumPage::brokenPages()
{
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(QString, failure);
    m_site->setPage(QStringLiteral("/broken"), body);
    G_ALL_GOODS_URL = m_site->baseUrl().toString() + QStringLiteral("/broken");
    EnumQiangPage page(nullptr);
    collect(page, 1, 1);
    QCOMPARE(page.model()->rowCount(), rows);
    const QString expected = failure.isEmpty() ? QStringLiteral("所有商品已经采集完毕!")
                                               : QStringLiteral("没有采集到商品：无法打开 %1?p=1（%2）").arg(G_ALL_GOODS_URL, failure)
            + m_env->listAddressAdvice();
    QCOMPARE(EnumPageFixture::messageTexts(), QStringList{EnumPageFixture::notice(expected)});
}

void TestEnumPage::faultsNameWhatIsMissing_data()
{
    QTest::addColumn<QString>("mode"); // DemoSite failure name, or "down" for a short outage of the whole site
    QTest::addColumn<int>("times"); // 0: every try fails
    QTest::addColumn<QStringList>("pages"); // the pages that fail
    QTest::addColumn<QString>("missing"); // the end line after the count; empty: every page came whole

    const QStringList two = {"2"};
    // The last column is used as a regular expression. Its full-width brackets have no special
    // meaning there, so they match as written; just the ".*" in the "reset" row acts as a pattern.
    QTest::newRow("503") << "status" << 0 << two << "；第 2 页无法打开（HTTP 503）";
    // Several failed pages with the same reason are named together in one phrase.
    QTest::newRow("503 on two pages") << "status" << 0 << QStringList {"1", "3"} << "；第 1、3 页无法打开（HTTP 503）";
    QTest::newRow("reset") << "close" << 0 << two << "；第 2 页无法打开（网络错误（.*））";
    QTest::newRow("cut, with length") << "cut-length" << 0 << two << "；第 2 页没有完整收到";
    QTest::newRow("cut, without length") << "cut-no-length" << 0 << two << "；第 2 页没有完整收到";
    QTest::newRow("slow trickle") << "trickle" << 0 << two << "；第 2 页没有完整收到";
    QTest::newRow("redirect loop") << "redirect-loop" << 0 << two << "；第 2 页无法打开（跳转循环）";
    QTest::newRow("garbage") << "garbage" << 0 << two << "；第 2 页页面无法识别";
    // Short trouble is ridden out by the retries.
    QTest::newRow("503 burst of two") << "status" << 2 << two << "";
    QTest::newRow("cut once") << "cut-no-length" << 1 << two << "";
    // No page is named because the whole site is away. The retries have to last longer than the
    // outage.
    QTest::newRow("site down 1.5 s") << "down" << 0 << QStringList() << "";
}

// Pages 1 to 3 with faults on some: the rows of the pages that came whole, and an end line that names
// the others; "所有商品已经采集完毕!" only when every page came whole.
void TestEnumPage::faultsNameWhatIsMissing()
{
    QFETCH(QString, mode);
    QFETCH(int, times);
    QFETCH(QStringList, pages);
    QFETCH(QString, missing);

    // The rows each page gives when it comes whole.
    QList<int> rowsOfPage;
    // Each page is collected alone into a new table, because a product already listed would cut
    // the count short.
    for (int number = 1; number <= 3; ++number) {
        EnumQiangPage clean(nullptr);
        collect(clean, number, number);
        rowsOfPage << clean.model()->rowCount();
        // A page without rows could go missing without changing the total, so each one must
        // contribute something.
        QVERIFY(rowsOfPage.last() > 0);
    }
    MessageBoxes::clearShown();
    // The clean runs above asked for the same paths. Without this reset they would be included in
    // the count of tries below.
    m_site.resetRecords();

    if (mode == QLatin1String("down")) {
        m_site->setDown(1500, DemoSite::Down::Refused);
    } else {
        DemoSite::Failure failure = DemoSite::Failure::None;
        // Fails the test on a misspelt mode name, which could otherwise run without any fault.
        QVERIFY(DemoSite::failureFromName(mode, &failure));
        DemoFailureOptions options;
        options.times = times;
        for (const QString& number : pages)
            m_site->setFailure(QStringLiteral("/list?p=") + number, failure, options);
    }
    EnumQiangPage page(nullptr);
    collect(page, 1, 3);
    // Comes before the checks, because a failed check returns at once and would leave the rules in
    // force on the shared site for the next data row.
    m_site->clearAnswerRules();

    int expectedRows = 0;
    // Pages in a row without an end text came through in the end, so they all count. With 1 and 3
    // failing for good, just the rows of page 2 are expected.
    for (int number = 1; number <= 3; ++number) {
        if (missing.isEmpty() || !pages.contains(QString::number(number)))
            expectedRows += rowsOfPage.at(number - 1);
    }
    QCOMPARE(page.model()->rowCount(), expectedRows);
    const QStringList messages = EnumPageFixture::messageTexts();
    QCOMPARE(messages.size(), 1);
    if (missing.isEmpty()) {
        QCOMPARE(messages.first(), EnumPageFixture::notice(QStringLiteral("所有商品已经采集完毕!")));
    } else {
        // The order counts: the notice is escaped first and the @ replaced afterwards, so the ".*"
        // of the data stays a pattern. Escaping puts a backslash before the @, which then stands
        // before the "；" that begins each of these texts and keeps it a plain character.
        const QRegularExpression line(QRegularExpression::anchoredPattern(QRegularExpression::escape(
            EnumPageFixture::notice(QStringLiteral("采集完毕：共 %1 个商品@").arg(expectedRows)))
                                                                              .replace('@', missing)));
        QVERIFY2(line.match(messages.first()).hasMatch(), qPrintable(messages.first()));
    }
    // A page that failed for good was tried three times (the network layer may send a request once
    // more by itself after a broken connection), unless its answer was deliberate.
    if (!missing.isEmpty()) {
        // Counts just the first failing page, with its exact path and query.
        const int asked = m_site->requestedPaths().count(QStringLiteral("/list?p=") + pages.first());
        // Trying again wouldn't change a redirect loop, so one request is all there may be. For
        // the other faults three tries give at least 3 requests, and at most 6 if each is sent
        // twice.
        if (mode == QLatin1String("redirect-loop"))
            QCOMPARE(asked, 1);
        else
            QVERIFY2(asked >= 3 && asked <= 6, qPrintable(QString::number(asked)));
    }
    QVERIFY(page.collectButton()->isEnabled());
}

void TestEnumPage::listLinksPassTheSiteCheck()
{
    // Four grab-state products, three of them with links no list page of the site may give.
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 4);
    // The page is generated with proper links and then changed, so the links are the only thing
    // wrong with it.
    QByteArray html = EnumPageFixture::listPage(m_site->baseUrl().toString(), products);
    // A script, a local file and a web address on another host.
    const QList<QByteArray> refused = {"javascript:alert(1)", "file:///etc/passwd", "http://other.example/item/1.html"};
    for (int i = 0; i < refused.size(); ++i)
        html.replace(m_site->productUrl(products.at(i)->id).toUtf8(), refused.at(i));
    m_site->setPage(QStringLiteral("/links"), html);
    G_ALL_GOODS_URL = m_site->baseUrl().toString() + QStringLiteral("/links");

    EnumQiangPage page(nullptr);
    collect(page, 1, 1);
    // Taken away before the checks, so that a failed check can't leave the page on the shared
    // site.
    m_site->removePage(QStringLiteral("/links"));
    // The good product comes last. One row shows that a refused link skips its own block and
    // doesn't end the page, as a duplicate would.
    QCOMPARE(page.model()->rowCount(), 1);
    QCOMPARE(EnumPageFixture::cell(page, 0, 7), m_site->productUrl(products.at(3)->id));
}

void TestEnumPage::stateToolTipIsPlainText()
{
    EnumQiangPage page(nullptr);
    const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 1);
    page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
    // A state as a hostile list page could write it.
    const QString state
        = QStringLiteral("<b style=\"color:red\">已抢购</b><img src=\"http://127.0.0.1:1/x.png\">&amp;");
    const QModelIndex index = page.model()->index(0, EnumQiangPage::ProductStateColumn);
    // Writes the cell directly, so the tooltip is tested apart from what the parser would make of
    // such text.
    QVERIFY(page.model()->setData(index, state, Qt::EditRole));
    const QString tip = ProductTable::stateToolTip(index);
    QTextDocument shown;
    shown.setHtml(tip);
    // Rendering the tip must give back the state character for character. That includes "&amp;",
    // which has to show as those five characters and not as a single "&".
    QCOMPARE(shown.toPlainText(), state);
    QVERIFY(!tip.contains(QLatin1String("<img")));
    // Looks for the tag with the space before its attribute, which is how this state writes it.
    QVERIFY(!tip.contains(QLatin1String("<b ")));
}

void TestEnumPage::tableClearedDuringCollection_data()
{
    QTest::addColumn<int>("clearAfterMs");
    // The page's answer takes 150 ms, each picture 150 ms more.
    QTest::newRow("while the page loads") << 60;
    QTest::newRow("while the pictures load") << 500;
}

void TestEnumPage::tableClearedDuringCollection()
{
    QFETCH(int, clearAfterMs);
    EnumQiangPage page(nullptr);
    m_site->setDelay(150);
    // Fires inside collect(), while the button's click is still being handled. No answer is queued
    // for the question, which counts as Yes, so the rows go at once.
    QTimer::singleShot(clearAfterMs, &page, [&page] { page.clearButton()->click(); });
    collect(page, 1, 1);
    m_site->setDelay(0);

    // Compares the last message, because the clear button shows a question of its own in between.
    QCOMPARE(EnumPageFixture::messageTexts().last(), EnumPageFixture::notice(QStringLiteral("所有商品已经采集完毕!")));
    // Rows that were there when their picture came are the ones with a picture; the others stay empty.
    for (int row = 0; row < page.model()->rowCount(); ++row)
        QVERIFY(!EnumPageFixture::thumbnail(page, row).isNull());
    // Late clearing removes the rows for good, and pictures that arrive afterwards must not bring
    // them back. Early clearing meets an empty table, so the rows that come later stay.
    if (clearAfterMs > 300)
        QCOMPARE(page.model()->rowCount(), 0);
    else
        QVERIFY(page.model()->rowCount() > 0);
}

void TestEnumPage::closingEndsCollection()
{
    EnumQiangPage page(nullptr);
    m_site->setDelay(100);
    // 50 ms is before the first answer, which the site holds back for 100 ms, so all three pages
    // are still outstanding when closing begins.
    QTimer::singleShot(50, &page, [] { AppShutdown::markClosing(); });
    collect(page, 1, 3);
    m_site->setDelay(0);
    // The pages were asked for together; once closing, nothing is cut, no picture is asked for and
    // nothing is said.
    QCOMPARE(listRequests(m_site.site()).size(), 3);
    // Answers may still come in after closing has begun, but they must not add rows.
    QCOMPARE(page.model()->rowCount(), 0);
    QVERIFY(m_site->requestedPaths().filter(QStringLiteral("/img/")).isEmpty());
    QVERIFY(EnumPageFixture::messageTexts().isEmpty());
}

// Makes a QApplication, which the widgets need, and runs the slots in the order they are declared.
// The moc output is included after it because the Q_OBJECT class is declared in a source file and
// not in a header.
QTEST_MAIN(TestEnumPage)
#include "test_enum_page.moc"
