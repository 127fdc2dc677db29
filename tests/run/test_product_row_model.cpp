// The product rows of a grab tab as a model: what each role shows, edits and ticks, and handles that
// survive removals. No window.

#include "run/ProductRowModel.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QFont>
#include <QSignalSpy>
#include <QTest>

using Field = ProductRowModel::Field;

namespace {

// The order of the list is the order of the columns. This list has Remaining between the two
// prices and the next one does not, so GrabPrice is column 4 here and 3 there. The tests therefore
// ask columnOf() for a field and use a fixed number just for the title, which comes first in both.
const QList<Field> kEnumColumns = {Field::Title, Field::Thumbnail, Field::OrderPrice, Field::Remaining,
    Field::GrabPrice, Field::ApplyState, Field::ProductState, Field::Link, Field::ImageLink};
const QList<Field> kZiColumns = {Field::Title, Field::Thumbnail, Field::OrderPrice, Field::GrabPrice, Field::ApplyState,
    Field::ProductState, Field::Link, Field::ImageLink};

// A row as it looks before any attempt: both states in the collected colour, not bold, with an
// empty last string, which means no tooltip. The image link is derived from the link, so different
// links give different pictures' addresses.
ProductRow product(const QString& title, const QString& link)
{
    ProductRow row;
    row.title = title;
    row.orderPrice = QStringLiteral("¥12.00");
    row.remaining = QStringLiteral("86");
    row.grabPrice = QStringLiteral("¥0.00");
    row.applyState = {QStringLiteral("待申请"), ProductRowModel::collectedColour(), false, QString()};
    row.productState = {QStringLiteral("我要抢购"), ProductRowModel::collectedColour(), false, QString()};
    row.link = link;
    row.imageLink = link + QStringLiteral(".png");
    return row;
}

// A cell without a font gives a default QFont, so false means "not bold" and not that the model
// set a font.
bool bold(const QModelIndex& index)
{
    return index.data(Qt::FontRole).value<QFont>().bold();
}

// A cell without a colour gives an invalid QColor, which is not equal to black. A check for
// QColor(0, 0, 0) therefore proves that the model returned a colour.
QColor colour(const QModelIndex& index)
{
    return index.data(Qt::ForegroundRole).value<QColor>();
}

// Encodes a real picture in memory, so cellThumbnail() has to decode it and the source size is
// known exactly.
QByteArray png(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Each test builds its own model, fills it through appendRows() and then looks from two sides:
// through roles, as a view would, and through row(), which shows the stored product. Nothing is
// shared between tests. Later changes go to a row through a handle, a row number or setData(), and
// the tests pin down which parts each way may touch. Some of them attach Qt's model tester, which
// fails the test when the model's signals and its contents disagree.
class TestProductRowModel : public QObject
{
    Q_OBJECT

private slots:
    void columnsOfEachTab_data();
    void columnsOfEachTab();
    void tickingStylesTheTitle();
    void statesKeepTheirLook();
    void editsChangeTextsOnly();
    void handlesSurviveRemovals();
    void outcomesLandOnTheirRow();
    void pausedStatesReplaced();
    void thumbnails_data();
    void thumbnails();
};

void TestProductRowModel::columnsOfEachTab_data()
{
    QTest::addColumn<bool>("enumerated");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("enumerated") << true
                                << QStringList {"商品名称", "缩略图", "下单价", "剩余份数", "抢购价", "申请状态",
                                       "商品状态", "商品链接(双击可打开)", "图片链接"};
    QTest::newRow("custom") << false
                            << QStringList {"商品名称", "缩略图", "下单价", "抢购价", "申请状态", "商品状态",
                                   "商品链接(双击可打开)", "图片链接"};
}

void TestProductRowModel::columnsOfEachTab()
{
    QFETCH(bool, enumerated);
    QFETCH(QStringList, headers);
    ProductRowModel model(enumerated ? kEnumColumns : kZiColumns,
        enumerated ? ProductRowModel::Titles::Checkable : ProductRowModel::Titles::AlwaysMarked);
    // Attached before the rows are added, so the insertion itself is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1"))});
    QCOMPARE(model.columnCount(), headers.size());
    for (int column = 0; column < headers.size(); ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers.at(column));
        const QModelIndex cell = model.index(0, column);
        const bool thumbnail = model.fieldAt(column) == Field::Thumbnail;
        // Text cells are centred and editable; the thumbnail cell has no text.
        QCOMPARE(cell.data(Qt::TextAlignmentRole).isValid(), !thumbnail);
        // Text and editing go together: the thumbnail column is the one that has neither alignment
        // nor the editable flag.
        QCOMPARE(bool(model.flags(cell) & Qt::ItemIsEditable), !thumbnail);
    }
    QCOMPARE(model.index(0, model.columnOf(Field::GrabPrice)).data().toString(), QStringLiteral("¥0.00"));
    // A field the tab does not show gives a negative column, which callers can test for.
    QCOMPARE(model.columnOf(Field::Remaining) >= 0, enumerated);
    // Only the enumerated tab's title carries a tick box; the custom tab's is always red and bold.
    const QModelIndex title = model.index(0, 0);
    QCOMPARE(title.data(Qt::CheckStateRole).isValid(), enumerated);
    QCOMPARE(bold(title), !enumerated);
    // An unticked title is explicitly black, while one that is always marked is red from the start
    // without any tick.
    QCOMPARE(colour(title), enumerated ? QColor(0, 0, 0) : QColor(255, 0, 0));
}

void TestProductRowModel::tickingStylesTheTitle()
{
    ProductRowModel model(kEnumColumns, ProductRowModel::Titles::Checkable);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1")),
        product(QStringLiteral("乙"), QStringLiteral("http://a/2")),
        product(QStringLiteral("丙"), QStringLiteral("http://a/3"))});
    QVERIFY(!model.hasCheckedRow());
    // Created after the rows are in, so it counts changes from ticking alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.checkAll();
    // Three rows change but a single signal covers them, which spares a view three separate
    // updates.
    QCOMPARE(changed.size(), 1);
    for (int row = 0; row < 3; ++row) {
        const QModelIndex title = model.index(row, 0);
        QCOMPARE(title.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(bold(title));
        QCOMPARE(colour(title), QColor(255, 0, 0));
        // Ticking changes the style and leaves the text alone.
        QCOMPARE(title.data().toString(), model.row(row).title);
    }

    // Unticking turns it normal and black, ticking again bold and red; the same state twice tells nobody.
    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!bold(model.index(1, 0)));
    QCOMPARE(colour(model.index(1, 0)), QColor(0, 0, 0));
    changed.clear();
    // The answer is true although nothing changes: it says the value was accepted, not that it was
    // new.
    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(changed.size(), 0);
    // The direct call has to style the title the same way as a tick arriving through setData().
    model.setChecked(1, true);
    QVERIFY(bold(model.index(1, 0)));
    QCOMPARE(colour(model.index(1, 0)), QColor(255, 0, 0));
    QVERIFY(model.hasCheckedRow());
    // Other cells cannot be ticked.
    QVERIFY(!model.setData(model.index(1, model.columnOf(Field::Link)), Qt::Checked, Qt::CheckStateRole));
}

void TestProductRowModel::statesKeepTheirLook()
{
    ProductRowModel model(kEnumColumns, ProductRowModel::Titles::Checkable);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1"))});
    // These plain indexes stay usable because no row is added or removed in this test; each data()
    // call reads the present state.
    const QModelIndex apply = model.index(0, model.columnOf(Field::ApplyState));
    const QModelIndex state = model.index(0, model.columnOf(Field::ProductState));
    QCOMPARE(colour(apply), QColor(0, 0, 204));
    QVERIFY(!bold(apply));
    // Cells without a colour of their own show the view's.
    QVERIFY(!model.index(0, model.columnOf(Field::OrderPrice)).data(Qt::ForegroundRole).isValid());

    // A page that could not be opened: grey, with the link and the reason as the tooltip.
    ApplyOutcome failed;
    // Just the product state is filled in. The apply state stays empty and must leave that cell's
    // text as it was, which the last check of this part confirms.
    failed.productState = ProductRowModel::openFailureState(QStringLiteral("http://a/1"), QStringLiteral("HTTP 503"));
    QVERIFY(model.takeOutcome(model.handle(0), failed));
    QCOMPARE(state.data().toString(), QStringLiteral("无法打开"));
    QCOMPARE(colour(state), QColor(128, 128, 128));
    // The cell shows the short text, while the tooltip joins the link and the reason passed to
    // openFailureState().
    QCOMPARE(state.data(Qt::ToolTipRole).toString(), QStringLiteral("无法打开 http://a/1：HTTP 503"));
    QCOMPARE(apply.data().toString(), QStringLiteral("待申请"));

    // The next answer replaces text, look and tooltip.
    ApplyOutcome won;
    won.applyState = {QStringLiteral("正在抢购(第2次)"), ProductRowModel::resultColour(), true, QString()};
    won.productState = {QStringLiteral("已抢购"), ProductRowModel::resultColour(), true, QString()};
    QVERIFY(model.takeOutcome(model.handle(0), won));
    QCOMPARE(state.data().toString(), QStringLiteral("已抢购"));
    QVERIFY(bold(state) && bold(apply));
    QCOMPARE(colour(state), QColor(255, 0, 0));
    // The new state brings an empty tooltip, and that clears the old one. A state is replaced
    // whole; if parts were merged, a won product would still explain an old failure.
    QVERIFY(!state.data(Qt::ToolTipRole).isValid());
}

void TestProductRowModel::editsChangeTextsOnly()
{
    ProductRowModel model(kZiColumns, ProductRowModel::Titles::AlwaysMarked);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1"))});
    const QModelIndex state = model.index(0, model.columnOf(Field::ProductState));
    QVERIFY(model.setData(state, QStringLiteral("x")));
    QCOMPARE(model.row(0).productState.text, QStringLiteral("x"));
    // Typing replaces the text of a state and leaves its colour, so an edited cell still looks
    // like the state it had.
    QCOMPARE(colour(state), QColor(0, 0, 204));
    const QModelIndex link = model.index(0, model.columnOf(Field::Link));
    QVERIFY(model.setData(link, QStringLiteral("http://a/9")));
    QCOMPARE(model.row(0).link, QStringLiteral("http://a/9"));
    // The record id rides on the link cell.
    QVERIFY(!link.data(ProductRowModel::RecordIdRole).isValid());
    // The id has a role of its own, so storing it does not overwrite the address in the same cell.
    // Until one is set the role gives nothing, which tells "no record" apart from a number.
    QVERIFY(model.setData(link, 7, ProductRowModel::RecordIdRole));
    QCOMPARE(link.data(ProductRowModel::RecordIdRole).toLongLong(), 7);
    QVERIFY(!model.setData(model.index(0, model.columnOf(Field::Thumbnail)), QStringLiteral("x")));
}

// Handles are persistent indexes, which Qt adjusts when the model announces a removal. Work that
// ends later can thus find its row again, or learn that it is gone, where a remembered row number
// would point at another product.
void TestProductRowModel::handlesSurviveRemovals()
{
    ProductRowModel model(kZiColumns, ProductRowModel::Titles::AlwaysMarked);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1")),
        product(QStringLiteral("乙"), QStringLiteral("http://a/2")),
        product(QStringLiteral("丙"), QStringLiteral("http://a/3"))});
    const QPersistentModelIndex first = model.handle(0);
    const QPersistentModelIndex third = model.handle(2);
    QVERIFY(model.removeRow(0));
    QCOMPARE(model.rowOf(first), -1);
    // Row 2 becomes row 1 once row 0 is gone; the title is compared next to prove that it is still
    // the same product.
    QCOMPARE(model.rowOf(third), 1);
    QCOMPARE(model.row(model.rowOf(third)).title, QStringLiteral("丙"));
    // For a removed row the answer is false and the change must not reach another row.
    QVERIFY(!model.updateRow(first, [](ProductRow& row) { row.title = QStringLiteral("错"); }));

    // Cleared while someone holds a handle: the handle tells, and nothing lands.
    model.clear();
    QCOMPARE(model.rowOf(third), -1);
    ApplyOutcome late;
    late.applyState = {QStringLiteral("正在抢购(第1次)"), ProductRowModel::resultColour(), true, QString()};
    // A result arriving after the rows were cleared is turned down, and no row comes back because
    // of it.
    QVERIFY(!model.takeOutcome(third, late));
    QCOMPARE(model.rowCount(), 0);
    // A handle of another model is no row of this one.
    ProductRowModel other(kZiColumns, ProductRowModel::Titles::AlwaysMarked);
    other.appendRows({product(QStringLiteral("丁"), QStringLiteral("http://a/4"))});
    model.appendRows({product(QStringLiteral("戊"), QStringLiteral("http://a/5"))});
    // Row 0 exists in both models, so the number alone would pass; the handle has to be recognised
    // as belonging to the other model.
    QCOMPARE(model.rowOf(other.handle(0)), -1);
}

void TestProductRowModel::outcomesLandOnTheirRow()
{
    ProductRowModel model(kEnumColumns, ProductRowModel::Titles::Checkable);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1")),
        product(QStringLiteral("乙"), QStringLiteral("http://a/2"))});
    const QPersistentModelIndex second = model.handle(1);
    // A row inserted before it does not move the result onto another product.
    model.removeRow(0);
    // The handle was taken at row 1 and now stands at row 0, while the new product has taken row
    // 1. A stored number 1 would put the outcome on the new product.
    model.appendRows({product(QStringLiteral("丙"), QStringLiteral("http://a/3"))});
    ApplyOutcome outcome;
    outcome.applyState = {QStringLiteral("即将上线(检测第3次)"), ProductRowModel::resultColour(), true, QString()};
    outcome.productState = {QStringLiteral("即将上线"), ProductRowModel::resultColour(), true, QString()};
    QVERIFY(model.takeOutcome(second, outcome));
    QCOMPARE(model.row(0).title, QStringLiteral("乙"));
    QCOMPARE(model.row(0).applyState.text, QStringLiteral("即将上线(检测第3次)"));
    QCOMPARE(model.row(1).applyState.text, QStringLiteral("待申请"));
    // An empty part keeps what the row shows.
    ApplyOutcome keep;
    // True says the row was found, even though an outcome with both parts empty changes nothing in
    // it.
    QVERIFY(model.takeOutcome(second, keep));
    QCOMPARE(model.row(0).productState.text, QStringLiteral("即将上线"));
}

void TestProductRowModel::pausedStatesReplaced()
{
    ProductRowModel model(kEnumColumns, ProductRowModel::Titles::Checkable);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1")),
        product(QStringLiteral("乙"), QStringLiteral("http://a/2"))});
    model.updateRow(0, [](ProductRow& row) {
        row.applyState = {QStringLiteral("正在抢购(第4次)"), ProductRowModel::resultColour(), true, QString()};
    });
    // The test function sees the text of each apply state. Row 0 begins with 正在 and is replaced;
    // row 1 with 待申请 does not match and stays.
    model.replaceApplyStates(
        [](const QString& text) { return text.startsWith(QStringLiteral("正在")); }, QStringLiteral("已暂停"));
    QCOMPARE(model.row(0).applyState.text, QStringLiteral("已暂停"));
    // Just the text is exchanged; the look the row had before the pause remains.
    QVERIFY(model.row(0).applyState.bold);
    QCOMPARE(model.row(1).applyState.text, QStringLiteral("待申请"));
}

// The sizes follow from fitting a box 200 wide and 30 high with the proportions kept; the smaller
// factor wins. 400x30 is halved by its width to 200x15, 60x120 is quartered by its height to
// 15x30, and 20x10 grows threefold to 60x30, as ten times its width would be too high.
void TestProductRowModel::thumbnails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide") << png(QSize(400, 30)) << QSize(200, 15);
    QTest::newRow("tall") << png(QSize(60, 120)) << QSize(15, 30);
    QTest::newRow("small grows to fit") << png(QSize(20, 10)) << QSize(60, 30);
    // The default QSize is invalid and marks the rows where no picture may result, be it from
    // bytes that cannot be decoded or from none.
    QTest::newRow("not a picture") << QByteArray("<html>") << QSize();
    QTest::newRow("nothing") << QByteArray() << QSize();
}

void TestProductRowModel::thumbnails()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    ProductRowModel model(kZiColumns, ProductRowModel::Titles::AlwaysMarked);
    model.appendRows({product(QStringLiteral("甲"), QStringLiteral("http://a/1"))});
    const QModelIndex cell = model.index(0, model.columnOf(Field::Thumbnail));
    QVERIFY(!cell.data(ProductRowModel::ThumbnailRole).isValid());
    const QImage picture = ProductRowModel::cellThumbnail(bytes);
    // Stored even when the picture is null, so the checks below cover a row holding a failed
    // thumbnail and not just one without any.
    model.updateRow(0, [&picture](ProductRow& row) { row.thumbnail = picture; });
    if (!expected.isValid()) {
        QVERIFY(picture.isNull());
        // A null picture must give no value at all, so a view can treat a failed picture like one
        // that has not arrived.
        QVERIFY(!cell.data(ProductRowModel::ThumbnailRole).isValid());
        return;
    }
    QCOMPARE(cell.data(ProductRowModel::ThumbnailRole).value<QImage>().size(), expected);
    // The picture travels under its own role, and the display role stays empty so that no text is
    // drawn over it.
    QVERIFY(!cell.data().isValid());
}

// QImage works without a GUI application where QPixmap would not, so these picture tests run
// without a display.
QTEST_GUILESS_MAIN(TestProductRowModel)
#include "test_product_row_model.moc"
