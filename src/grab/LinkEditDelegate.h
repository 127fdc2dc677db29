#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Editor of the custom-link column. A finished edit is not written into the table: it is handed to
// the page, which checks the new link like an added one and writes it, or keeps the old text.
class LinkEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The field takes one character more than a link may have, so that a longer paste is refused, not cut.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void linkEdited(const QPersistentModelIndex& index, const QString& text) const;
};
