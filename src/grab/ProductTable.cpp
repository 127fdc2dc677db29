#include "grab/ProductTable.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>

namespace ProductTable {

void setup(QTableWidget* table, const QStringList& headers, const QList<int>& widths)
{
    table->setFocusPolicy(Qt::NoFocus);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setFixedHeight(25);
    header->setStyleSheet(QStringLiteral(
        "QHeaderView::section {background-color:rgb(169,208,241);color: black;font-weight:bold;color:rgb(40,40,40);}"));
    for (int column = 0; column < widths.size() && column < headers.size(); ++column)
        table->setColumnWidth(column, widths.at(column));
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QString elideKeepingNumber(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    int numberStart = -1;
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
    if (metrics.horizontalAdvance(tail) > width)
        return metrics.elidedText(text.mid(numberStart), Qt::ElideRight, width);
    int headLength = 0;
    while (headLength < numberStart && metrics.horizontalAdvance(text.left(headLength + 1) + tail) <= width)
        ++headLength;
    return text.left(headLength) + tail;
}

void showFullStateTexts(QTableWidget* table, const QList<int>& columns)
{
    for (const int column : columns)
        table->setItemDelegateForColumn(column, new StateCellDelegate(table));
}

QString stateToolTip(const QModelIndex& index)
{
    const QString own = index.data(Qt::ToolTipRole).toString();
    return own.isEmpty() ? index.data(Qt::DisplayRole).toString() : own;
}

QTableWidgetItem* centeredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return item;
}

void setThumbnail(QTableWidget* table, int row, int column, const QPixmap& picture)
{
    // The cell's label is reused when it has one: a new cell widget has the view lay out every cell
    // widget of the table again, which a thousand rows make slow.
    auto* label = qobject_cast<QLabel*>(table->cellWidget(row, column));
    const bool fresh = !label;
    if (fresh)
        label = new QLabel;
    if (!picture.isNull())
        label->setPixmap(picture.scaled(200, 30, Qt::KeepAspectRatio, Qt::FastTransformation));
    else
        label->clear();
    if (fresh)
        table->setCellWidget(row, column, label);
}

QPersistentModelIndex rowHandle(QTableWidget* table, int row)
{
    return QPersistentModelIndex(table->model()->index(row, 0));
}

QString openFailureText()
{
    return QStringLiteral("无法打开");
}

void markOpenFailure(QTableWidgetItem* item, const QString& link, const QString& reason)
{
    item->setText(openFailureText());
    item->setForeground(QColor(128, 128, 128));
    QFont font = item->font();
    font.setBold(false);
    item->setFont(font);
    item->setToolTip(QStringLiteral("无法打开 %1：%2").arg(link, reason));
}

int rowOf(const QPersistentModelIndex& handle)
{
    return handle.isValid() ? handle.row() : -1;
}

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
    m_runRow = row;
    m_runColour = colour;
}

void RunRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_runRow.isValid() && index.row() == m_runRow.row())
        option->backgroundBrush = m_runColour;
}

void StateCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    RunRowDelegate::initStyleOption(option, index);
    // Cut here rather than by the style, which would cut the pass number away at 65 px.
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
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
    painter.drawRect(empty.rect().adjusted(0, 0, -1, -1));
    return empty;
}

} // namespace

PreviewSplash::PreviewSplash(const QPixmap& picture)
    : QSplashScreen(previewOrPlaceholder(picture))
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void PreviewSplash::hideEvent(QHideEvent* event)
{
    QSplashScreen::hideEvent(event);
    deleteLater();
}
