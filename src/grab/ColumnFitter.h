#pragma once

#include <QList>
#include <QObject>

class QFontMetrics;
class QTableView;

// Fits a table's columns to its view whenever the view changes. The state columns a run
// writes come first: once the view has room for them whole (the widest state a run writes) with the
// long-text columns (name, links) at no less than their floors and their header's text, every column
// is shown, the text
// columns shrinking toward their floors or sharing the spare width in proportion to their widths.
// A narrower view, as at the window's least size, keeps the widths the table was set up with and
// scrolls. A header's text wider than its column is wrapped onto a second line of the header.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    struct Plan
    {
        QList<int> baseWidths; // the widths at the window's least size
        QList<int> stateColumns; // grown first, up to the state width
        QList<int> textColumns; // take what is left
        QList<int> textFloors; // the least width of each text column while every column is shown
        bool headerFloors = false; // text columns never narrower than their headers' text
    };

    ColumnFitter(QTableView* table, Plan plan);

    // The widths for a view `available` pixels wide.
    static QList<int> widthsFor(const Plan& plan, int available, int stateWidth);
    // The plan with each text column at least as wide as its header's text (headerWidths, by column),
    // so that a shrunk column still shows its whole title.
    static Plan withHeaders(Plan plan, const QList<int>& headerWidths);
    // The width a header's text takes in the table's bold header font.
    static int headerWidth(const QTableView* table, int column);
    // The width a state cell needs for the longest state of a long run ("正在抢购(第999次)").
    static int stateWidth(const QFontMetrics& metrics);

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // height: what the tallest wrapped header text needs; 0 when every header fits on one line.
    void wrapHeader(int height);

    QTableView* m_table = nullptr;
    QObject* m_viewport = nullptr;
    Plan m_plan;
    bool m_headerWrapped = false;
    int m_oneLineHeight = 0;
    Qt::TextElideMode m_oneLineElide = Qt::ElideRight;
    Qt::Alignment m_oneLineAlignment = Qt::AlignCenter;
};
