#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QFontMetrics;
class QStyle;
class QTableView;
class QTimer;

// Fits a table's columns to its view whenever the view or its rows change. The state columns a
// run writes come first: each is as wide as the widest text a run writes in it, no wider, at
// every size. Then the long-text columns (name, links), from their floors (and their header's
// text): the first of them (the product's name) grows first, up to what its widest row needs when
// the plan measures it, then all of them toward the widths the table was set up with, then the
// others share what is left in proportion to their widths. A view too narrow for the floors
// scrolls, with the text columns at their floors. A header's text wider than its column is wrapped
// onto a second line of the header.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    struct Plan
    {
        QList<int> baseWidths; // the widths at the window's least size
        QList<int> stateColumns; // each as wide as its widest run text
        QList<int> textColumns; // take what is left; the first grows first
        QList<int> textFloors; // the least width of each text column
        bool headerFloors = false; // text columns never narrower than their headers' text
        // The widest texts a run writes, one list per state column; none: applyStateTexts().
        QList<QStringList> stateTexts = {};
        // Whether the first text column's rows are measured (a product table) or it only shares (a
        // paged history, whose rows are never all read).
        bool measureFirstText = false;
    };

    ColumnFitter(QTableView* table, Plan plan);

    // The widths for a view `available` pixels wide. stateWidths: what each state column needs;
    // firstTextWidth: what the first text column's widest row needs (0: not measured).
    static QList<int> widthsFor(const Plan& plan, int available, const QList<int>& stateWidths, int firstTextWidth = 0);
    // The plan with each text column at least as wide as its header's text (headerWidths, by column),
    // so that a shrunk column still shows its whole title.
    static Plan withHeaders(Plan plan, const QList<int>& headerWidths);
    // The width a header's text takes in the table's bold header font.
    static int headerWidth(const QTableView* table, int column);
    // The width a state cell needs for the widest of `texts`, in the bold font a run writes them in;
    // margin: cellMargin().
    static int stateWidth(const QFontMetrics& metrics, const QStringList& texts, int margin);
    // What the table's style keeps free on each side of a cell's text.
    static int cellMargin(const QStyle* style, const QWidget* table);
    // The application states a run writes, at a long run's pass number; the product states it writes.
    static QStringList applyStateTexts();
    static QStringList productStateTexts();

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // height: what the tallest wrapped header text needs; 0 when every header fits on one line.
    void wrapHeader(int height);
    // What the first text column's widest row among rows first..last needs: its text in the row's
    // font, and its tick box; 0 for no text.
    int firstTextWidth(int first, int last) const;
    // Takes the rows' width as the column's (afresh) or as one more row's; refits once the rows
    // have stopped changing if the widest has changed.
    void takeFirstTextWidth(int first, int last, bool afresh);

    QTableView* m_table = nullptr;
    QObject* m_viewport = nullptr;
    Plan m_plan;
    QTimer* m_refit = nullptr;
    int m_firstTextWidth = 0; // what the widest row of the first text column needs
    bool m_headerWrapped = false;
    int m_oneLineHeight = 0;
    Qt::TextElideMode m_oneLineElide = Qt::ElideRight;
    Qt::Alignment m_oneLineAlignment = Qt::AlignCenter;
};
