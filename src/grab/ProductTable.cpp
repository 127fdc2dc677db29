#include "grab/ProductTable.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTableWidget>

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

QTableWidgetItem* centeredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return item;
}

void setThumbnail(QTableWidget* table, int row, int column, const QPixmap& picture)
{
    auto* label = new QLabel;
    if (!picture.isNull())
        label->setPixmap(picture.scaled(200, 30, Qt::KeepAspectRatio, Qt::FastTransformation));
    table->setCellWidget(row, column, label);
}

QPersistentModelIndex rowHandle(QTableWidget* table, int row)
{
    return QPersistentModelIndex(table->model()->index(row, 0));
}

int rowOf(const QPersistentModelIndex& handle)
{
    return handle.isValid() ? handle.row() : -1;
}

QString withTimeParameter(const QString& link, const QTime& time)
{
    return link + QStringLiteral("?time=") + time.toString(QStringLiteral("hh:mm:sss"));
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

PreviewSplash::PreviewSplash(const QPixmap& picture) : QSplashScreen(previewOrPlaceholder(picture))
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void PreviewSplash::hideEvent(QHideEvent* event)
{
    QSplashScreen::hideEvent(event);
    deleteLater();
}
