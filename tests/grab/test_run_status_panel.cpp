// The run's current row as the user sees it: every cell of it painted in the run colour, the state
// columns (which have delegates of their own) included, and none once the run has ended.

#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"

#include <QImage>
#include <QTableWidget>
#include <QTest>

class TestRunStatusPanel : public QObject
{
    Q_OBJECT

private slots:
    void currentRowIsPaintedAcrossTheTable()
    {
        QTableWidget table(3, 4);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column)
                table.setItem(row, column, new QTableWidgetItem(QStringLiteral("正在抢购(第%1次)").arg(row)));
        }
        ProductTable::showFullStateTexts(&table, {2, 3});
        RunStatusPanel panel(&table, 2, 3, QStringLiteral("%1"));
        table.resize(600, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        const QColor runColour(255, 243, 176);
        auto paintedAt = [&table](int row, int column) {
            const QImage shot = table.viewport()->grab().toImage();
            const QRect cell = table.visualRect(table.model()->index(row, column));
            return shot.pixelColor(cell.topLeft() + QPoint(2, 2));
        };

        panel.rowApplying(ProductTable::rowHandle(&table, 1));
        QCOMPARE(panel.highlightedRow(), 1);
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(paintedAt(1, column), runColour);
            QVERIFY(paintedAt(0, column) != runColour);
            QVERIFY(paintedAt(2, column) != runColour);
        }

        // A row removed while it was the current one leaves nothing painted behind.
        table.removeRow(1);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column)
                QVERIFY(paintedAt(row, column) != runColour);
        }

        panel.rowApplying(ProductTable::rowHandle(&table, 0));
        QCOMPARE(paintedAt(0, 3), runColour);
        panel.runEnded(true);
        QCOMPARE(panel.highlightedRow(), -1);
        for (int column = 0; column < 4; ++column)
            QVERIFY(paintedAt(0, column) != runColour);
        QCOMPARE(table.item(0, 2)->text(), RunStatusPanel::pausedText());
    }
};

QTEST_MAIN(TestRunStatusPanel)
#include "test_run_status_panel.moc"
