// The run's current row as the user sees it: every cell of it painted in the run colour, the state
// and thumbnail columns (which have delegates of their own) included, and none once the run has ended.

#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"
#include "run/ProductRowModel.h"

#include <QImage>
#include <QTableView>
#include <QTest>

using Field = ProductRowModel::Field;

class TestRunStatusPanel : public QObject
{
    Q_OBJECT

private slots:
    void currentRowIsPaintedAcrossTheTable()
    {
        // Laid out as a grab tab lays out its table: thumbnail and state columns with their own delegates.
        ProductRowModel model({Field::Title, Field::Thumbnail, Field::ApplyState, Field::ProductState},
            ProductRowModel::Titles::Checkable);
        QTableView table;
        table.setModel(&model);
        ProductTable::setup(&table, {150, 150, 150, 150}, model.columnOf(Field::Thumbnail));
        ProductTable::showFullStateTexts(
            &table, {model.columnOf(Field::ApplyState), model.columnOf(Field::ProductState)});
        // A small picture, centred in height: the cell's top left corner stays background.
        QImage picture(20, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QList<ProductRow> rows;
        for (int row = 0; row < 3; ++row) {
            const QString running = QStringLiteral("正在抢购(第%1次)").arg(row);
            ProductRow product;
            product.title = running;
            product.thumbnail = picture;
            product.applyState = {running, ProductRowModel::resultColour(), true, QString()};
            product.productState = {running, ProductRowModel::resultColour(), true, QString()};
            rows << product;
        }
        model.appendRows(rows);
        RunStatusPanel panel(&table, &model, QStringLiteral("%1"));
        table.resize(700, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        const QColor runColour(255, 243, 176);
        auto paintedAt = [&table](int row, int column) {
            const QImage shot = table.viewport()->grab().toImage();
            const QRect cell = table.visualRect(table.model()->index(row, column));
            return shot.pixelColor(cell.topLeft() + QPoint(2, 2));
        };
        QVERIFY(table.visualRect(model.index(0, 1)).height() > picture.height() + 6);

        panel.rowApplying(model.handle(1));
        QCOMPARE(panel.highlightedRow(), 1);
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(paintedAt(1, column), runColour);
            QVERIFY(paintedAt(0, column) != runColour);
            QVERIFY(paintedAt(2, column) != runColour);
        }

        // A row removed while it was the current one leaves nothing painted behind.
        QVERIFY(model.removeRows(1, 1));
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column)
                QVERIFY(paintedAt(row, column) != runColour);
        }

        panel.rowApplying(model.handle(0));
        QCOMPARE(paintedAt(0, 3), runColour);
        panel.runEnded(true);
        QCOMPARE(panel.highlightedRow(), -1);
        for (int column = 0; column < 4; ++column)
            QVERIFY(paintedAt(0, column) != runColour);
        QCOMPARE(model.index(0, model.columnOf(Field::ApplyState)).data().toString(), RunStatusPanel::pausedText());
    }
};

QTEST_MAIN(TestRunStatusPanel)
#include "test_run_status_panel.moc"
