#include "grab/ProductTable.h"

#include "run/ProductRowModel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>

namespace ProductTable {

void setup(QTableView* table, const QList<int>& widths, int thumbnailColumn)
{
    table->setFocusPolicy(Qt::NoFocus);
    // A double click opens a link in the browser (its column says so), so it edits nothing: a cell is
    // edited by a click on it once it is selected. Both on one double click left an editor open over
    // the page that had just opened.
    table->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setFixedHeight(25);
    header->setStyleSheet(QStringLiteral(
        "QHeaderView::section {background-color:rgb(169,208,241);color: black;font-weight:bold;color:rgb(40,40,40);}"));
    for (int column = 0; column < widths.size(); ++column)
        table->setColumnWidth(column, widths.at(column));
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setItemDelegateForColumn(thumbnailColumn, new ThumbnailDelegate(table));
}

QString elideKeepingNumber(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    int numberStart = -1;
    // Walks back from the end to the first digit of the last number. In "正在抢购(第12次)" it passes ")"
    // and "次", takes "2" and "1", and stops at "第", so the tail becomes "…12次)".
    for (int i = text.size() - 1; i >= 0; --i) {
        if (text.at(i).isDigit())
            numberStart = i;
        else if (numberStart >= 0)
            break;
    }
    if (numberStart < 0)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString ellipsis(QChar(0x2026));
    const QString tail = ellipsis + text.mid(numberStart);
    // When even the tail is too wide, the leading ellipsis is dropped and the cut moves to the
    // right end, so the number's first digits survive longest.
    if (metrics.horizontalAdvance(tail) > width)
        return metrics.elidedText(text.mid(numberStart), Qt::ElideRight, width);
    int headLength = 0;
    // Head and tail are measured as one string. At 10 px a character and a width of 70, the
    // five-character tail takes 50 and two characters fit before it: "正在…12次)".
    while (headLength < numberStart && metrics.horizontalAdvance(text.left(headLength + 1) + tail) <= width)
        ++headLength;
    return text.left(headLength) + tail;
}

void showFullStateTexts(QTableView* table, const QList<int>& columns)
{
    for (const int column : columns)
        table->setItemDelegateForColumn(column, new StateCellDelegate(table));
}

QString stateToolTip(const QModelIndex& index)
{
    // Shown as plain text: a state comes from the site's page and may hold markup of its own.
    const QString own = index.data(Qt::ToolTipRole).toString();
    const QString text = own.isEmpty() ? index.data(Qt::DisplayRole).toString() : own;
    // Empty text is returned unconverted: conversion would wrap it in paragraph tags, and
    // helpEvent would no longer see it as nothing to show.
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// The caller does not own the returned window and must not keep the plain pointer past its hiding.
PreviewSplash* showPreview(const QPixmap& picture)
{
    auto* splash = new PreviewSplash(picture);
    if (QScreen* screen = splash->screen())
        splash->move(screen->availableGeometry().center() - splash->rect().center());
    splash->show();
    return splash;
}

} // namespace ProductTable

void RunRowDelegate::setRunRow(const QPersistentModelIndex& row, const QColor& colour)
{
    // The persistent index follows the row when others are inserted or removed above it. Nothing
    // is repainted here; the caller has to update the view.
    m_runRow = row;
    m_runColour = colour;
}

void RunRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the row is compared, so every cell this delegate paints in that row gets the colour.
    if (m_runRow.isValid() && index.row() == m_runRow.row())
        option->backgroundBrush = m_runColour;
}

void StateCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call comes first because it fills in the text that is shortened below.
    RunRowDelegate::initStyleOption(option, index);
    // Cut here rather than by the style, which would cut the pass number away at 65 px.
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    // The same side margin the common Qt style leaves around item text. With a margin of 3, a 65
    // px cell has 59 px for its text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    option->text
        = ProductTable::elideKeepingNumber(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
    option->textElideMode = Qt::ElideMiddle;
}

bool StateCellDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The full text, whoever wrote the cell: the grab runs only set texts.
    const QString text = ProductTable::stateToolTip(index);
    if (event && event->type() == QEvent::ToolTip && !text.isEmpty()) {
        QToolTip::showText(event->globalPos(), text, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    RunRowDelegate::paint(painter, option, index);
    const QImage picture = index.data(ProductRowModel::ThumbnailRole).value<QImage>();
    if (picture.isNull())
        return;
    QRect target(QPoint(), picture.size());
    // Centres by half the spare height: a 50 px picture in a 60 px row starts 5 px down. A taller
    // picture gets a negative offset, and the clip below keeps it out of neighbouring rows.
    target.moveTopLeft(QPoint(option.rect.left(), option.rect.top() + (option.rect.height() - picture.height()) / 2));
    painter->save();
    painter->setClipRect(option.rect);
    painter->drawImage(target.topLeft(), picture);
    painter->restore();
}

namespace {

// A picture that could not be fetched still gets a window that can be seen and clicked away:
// an empty one of this size.
QPixmap previewOrPlaceholder(const QPixmap& picture)
{
    if (!picture.isNull())
        return picture;
    QPixmap empty(160, 120);
    empty.fill(Qt::white);
    QPainter painter(&empty);
    painter.setPen(QColor(169, 208, 241));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
    // shrunk to keep the right and bottom edges inside the pixmap.
    painter.drawRect(empty.rect().adjusted(0, 0, -1, -1));
    return empty;
}

} // namespace

PreviewSplash::PreviewSplash(const QPixmap& picture)
    : QSplashScreen(previewOrPlaceholder(picture))
{
    // Covers closing; a click on a splash screen only hides it, which hideEvent handles.
    setAttribute(Qt::WA_DeleteOnClose);
}

void PreviewSplash::hideEvent(QHideEvent* event)
{
    QSplashScreen::hideEvent(event);
    // Deferred, because the window is still handling its own event here.
    deleteLater();
}
