#pragma once

#include <QFontMetrics>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSplashScreen>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTime>

class PreviewSplash;
class QTableView;

// Helpers shared by the two grab pages' product tables.
namespace ProductTable {

// Widths of the model's columns, fixed 25 px non-clickable header with the blue style, no focus,
// scroll bars as needed, thumbnails painted in their column.
void setup(QTableView* table, const QList<int>& widths, int thumbnailColumn);

// State columns keep their narrow widths: a text too long for the cell is cut in the middle, so
// the pass number at its end stays visible ("正在…(第12次)"), and the cell's tooltip is its full text.
void showFullStateTexts(QTableView* table, const QList<int>& columns);
// What a state cell shows on hover: the tooltip the row gave the cell (why a link could not be
// opened), otherwise its full text.
QString stateToolTip(const QModelIndex& index);

// The text cut to the width: when it does not fit, its trailing number and what follows it
// ("12次)") are kept whole after "…" and as much of its start as fits goes before it. Texts without
// such a number are cut in the middle.
QString elideKeepingNumber(const QString& text, const QFontMetrics& metrics, int width);

// Shows a picture at full size in a frameless window, centred, that a click hides; released when
// hidden. A null picture gives a small empty window.
PreviewSplash* showPreview(const QPixmap& picture);

} // namespace ProductTable

// Paints the row a grab run works on in a colour of its own. Painting only: no item changes, so
// neither the page's cell handlers nor the stored links hear of it.
class RunRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setRunRow(const QPersistentModelIndex& row, const QColor& colour);
    // -1 when no row is painted (none set, or the row has gone).
    int runRow() const { return m_runRow.isValid() ? m_runRow.row() : -1; }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QPersistentModelIndex m_runRow;
    QColor m_runColour;
};

// Item delegate of the state columns (see showFullStateTexts); paints the run's row as the rest.
class StateCellDelegate : public RunRowDelegate
{
    Q_OBJECT

public:
    using RunRowDelegate::RunRowDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
};

// Paints a row's thumbnail (ProductRowModel::ThumbnailRole) at the cell's left, centred in height,
// as a picture label would; the run's row colour behind it.
class ThumbnailDelegate : public RunRowDelegate
{
    Q_OBJECT

public:
    using RunRowDelegate::RunRowDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Splash window that goes away for good once a click hides it.
class PreviewSplash : public QSplashScreen
{
    Q_OBJECT

public:
    explicit PreviewSplash(const QPixmap& picture);

protected:
    void hideEvent(QHideEvent* event) override;
};
