// The enumerated tab's kept table: rows and ticks read back by a new model over the same folder,
// an empty table and a new collection in place of the old, damaged and foreign files set aside,
// and links of another host refused. Real files in a temporary folder, no window.

#include "config/ConfigValues.h"
#include "run/EnumRowStore.h"
#include "run/EnumRowsFile.h"
#include "run/ProductRowModel.h"
#include "site/SiteLinkCheck.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Field = ProductRowModel::Field;
using Kind = EnumRowStore::Loaded::Kind;

namespace {

const QString kSite = QStringLiteral("http://www.tarvona.com");

ProductRow product(int number, bool checked)
{
    ProductRow row;
    row.title = QStringLiteral("商品%1").arg(number);
    row.orderPrice = QStringLiteral("¥%1.00").arg(number);
    row.remaining = QString::number(80 + number);
    row.grabPrice = QStringLiteral("¥0.00");
    row.applyState = {QStringLiteral("待申请"), ProductRowModel::collectedColour(), false, QString()};
    row.productState = {QStringLiteral("我要抢购"), ProductRowModel::collectedColour(), false, QString()};
    row.link = kSite + QStringLiteral("/goods/%1.html").arg(number);
    row.imageLink = kSite + QStringLiteral("/img/%1.png").arg(number);
    row.checked = checked;
    return row;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every field the file keeps, as one comparable text.
QString kept(const ProductRow& row)
{
    auto state = [](const StateText& s) {
        return QStringList {
            s.text, s.colour.name(QColor::HexArgb), s.bold ? QStringLiteral("bold") : QString(), s.toolTip}
            .join(QLatin1Char('|'));
    };
    return QStringList {row.title, row.orderPrice, row.remaining, row.grabPrice, state(row.applyState),
        state(row.productState), row.link, row.imageLink, row.checked ? QStringLiteral("ticked") : QString()}
        .join(QLatin1Char('/'));
}

} // namespace

class TestEnumRowStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ConfigDefaults::reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // What a run wrote (red, bold, a tooltip) and the ticks come back as they were left, with the
    // collection's time; a tick changed later is kept without a flush.
    void rowsAndTicksAfterARestart()
    {
        const QDateTime collected(QDate(2027, 1, 3), QTime(8, 12, 30));
        {
            ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
            EnumRowStore store(&model, m_dir->path());
            QCOMPARE(store.load().kind, Kind::Nothing);
            QList<ProductRow> rows = {product(1, true), product(2, false), product(3, true)};
            rows[2].applyState = {QStringLiteral("已申请"), ProductRowModel::resultColour(), true, QString()};
            rows[2].productState = ProductRowModel::openFailureState(rows[2].link, QStringLiteral("超时"));
            model.appendRows(rows);
            store.markCollected(collected);
            store.flush();
            QVERIFY(QFile::exists(store.filePath()));

            // A tick alone is written after a short while, with nothing else asking for it.
            model.setChecked(1, true);
            QTRY_VERIFY(EnumRowsFile::decode(readAll(store.filePath()))
                            .value_or(EnumRowsFile::Contents())
                            .rows.value(1)
                            .checked);
            model.setChecked(0, false);
        } // the store writes the untick as it goes

        ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
        EnumRowStore store(&model, m_dir->path());
        const EnumRowStore::Loaded loaded = store.load();
        QCOMPARE(loaded.kind, Kind::Restored);
        QCOMPARE(loaded.rows, 3);
        QCOMPARE(loaded.refusedLinks, 0);
        QCOMPARE(loaded.collectedAt, collected);
        QCOMPARE(store.collectedAt(), collected);
        QCOMPARE(model.rowCount(), 3);
        QList<ProductRow> expected = {product(1, false), product(2, true), product(3, true)};
        expected[2].applyState = {QStringLiteral("已申请"), ProductRowModel::resultColour(), true, QString()};
        expected[2].productState = ProductRowModel::openFailureState(expected[2].link, QStringLiteral("超时"));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(kept(model.row(row)), kept(expected.at(row)));
        // The model shows them as any other rows: ticked titles red and bold.
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(2, model.columnOf(Field::ApplyState)).data(Qt::ForegroundRole).value<QColor>(),
            ProductRowModel::resultColour());
    }

    // Emptying the table leaves no file (the next start is empty); rows collected afterwards are
    // what the next start shows, with the new time.
    void clearingAndANewCollectionReplaceThem()
    {
        const QDateTime first(QDate(2027, 1, 3), QTime(8, 12));
        const QDateTime second(QDate(2027, 1, 4), QTime(7, 55));
        QString path;
        {
            ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
            EnumRowStore store(&model, m_dir->path());
            store.load();
            path = store.filePath();
            model.appendRows({product(1, true), product(2, true)});
            store.markCollected(first);
            store.flush();
            QVERIFY(QFile::exists(path));
            model.clear();
            store.flush();
            QVERIFY(!QFile::exists(path));
        }
        {
            ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
            EnumRowStore store(&model, m_dir->path());
            QCOMPARE(store.load().kind, Kind::Nothing);
            QCOMPARE(model.rowCount(), 0);
            model.appendRows({product(7, true)});
            store.markCollected(second);
        }
        ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
        EnumRowStore store(&model, m_dir->path());
        const EnumRowStore::Loaded loaded = store.load();
        QCOMPARE(loaded.kind, Kind::Restored);
        QCOMPARE(loaded.collectedAt, second);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(kept(model.row(0)), kept(product(7, true)));
    }

    void damagedFileIsSetAside_data()
    {
        // Noon: the date in the file is the same in any time zone.
        const QByteArray good = EnumRowsFile::encode({QDateTime(QDate(2027, 1, 3), QTime(12, 0)), {product(1, true)}});
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("\x00\x01\xff garbage", 12);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("another program's JSON") << QByteArray(R"({"rows":[{"title":"x"}]})");
        QTest::newRow("a later version") << QByteArray(good).replace("\"version\":1", "\"version\":2");
        QTest::newRow("rows no list") << QByteArray(
            R"({"kind":"korvel-enum-rows","version":1,"collectedAt":"","rows":{}})");
        QTest::newRow("a tick as text") << QByteArray(good).replace("\"checked\":true", "\"checked\":\"yes\"");
        QTest::newRow("a title as number") << QByteArray(good).replace("\"title\":\"商品1\"", "\"title\":1");
        QTest::newRow("a colour that is none") << QByteArray(good).replace("#ff0000cc", "#zz");
        QTest::newRow("a time that is none") << QByteArray(good).replace("2027-01-03", "yesterday");
    }

    // A file that cannot be read as this table is moved aside whole (for a look later), the table
    // starts empty and the next rows are kept as usual.
    void damagedFileIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        const QString path = QDir(m_dir->path()).filePath(EnumRowStore::fileName());
        QVERIFY(writeAll(path, bytes));

        ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
        EnumRowStore store(&model, m_dir->path());
        const EnumRowStore::Loaded loaded = store.load();
        QCOMPARE(loaded.kind, Kind::SetAside);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!loaded.setAsidePath.isEmpty());
        QCOMPARE(readAll(loaded.setAsidePath), bytes);
        QVERIFY(!QFile::exists(path));

        model.appendRows({product(5, true)});
        store.flush();
        const auto written = EnumRowsFile::decode(readAll(path));
        QVERIFY(written);
        QCOMPARE(written->rows.size(), 1);
        QCOMPARE(kept(written->rows.first()), kept(product(5, true)));
    }

    void otherHostsAreRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("another host") << QStringLiteral("http://evil.example/goods/1.html");
        QTest::newRow("the site's name inside another host")
            << QStringLiteral("http://www.tarvona.com.evil.example/goods/1.html");
        QTest::newRow("the site as user info") << QStringLiteral("http://www.tarvona.com@evil.example/goods/1.html");
        QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("too long") << kSite + QStringLiteral("/goods/")
                + QString(SiteLinkCheck::kMaxLinkLength, QLatin1Char('a'));
    }

    // A link written into the file by hand is checked as every link coming into a table: its row is
    // shown refused and unticked, so no run opens it; the site's rows beside it stay as kept.
    void otherHostsAreRefused()
    {
        QFETCH(QString, link);
        ProductRow foreign = product(2, true);
        foreign.link = link;
        const QString path = QDir(m_dir->path()).filePath(EnumRowStore::fileName());
        QVERIFY(writeAll(
            path, EnumRowsFile::encode({QDateTime(QDate(2027, 1, 3), QTime(8, 12)), {product(1, true), foreign}})));

        ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
        EnumRowStore store(&model, m_dir->path());
        const EnumRowStore::Loaded loaded = store.load();
        QCOMPARE(loaded.kind, Kind::Restored);
        QCOMPARE(loaded.rows, 2);
        QCOMPARE(loaded.refusedLinks, 1);
        QCOMPARE(kept(model.row(0)), kept(product(1, true)));
        QVERIFY(!model.row(1).checked);
        QCOMPARE(model.row(1).productState.text, ProductRowModel::refusedLinkState(link).text);

        // The refusal is what is kept from now on.
        store.flush();
        const auto written = EnumRowsFile::decode(readAll(path));
        QVERIFY(written);
        QVERIFY(!written->rows.at(1).checked);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestEnumRowStore)
#include "test_enum_row_store.moc"
