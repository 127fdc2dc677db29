/*
 * Limits the length of a link while it is edited and passes the finished text on by signal.
 */
#include "grab/LinkEditDelegate.h"

#include "site/SiteLinkCheck.h"

#include <QLineEdit>

QWidget* LinkEditDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(SiteLinkCheck::kMaxLinkLength + 1);
    return editor;
}

// The base method is not called, so the model keeps its old text unless a receiver of linkEdited
// writes the new one.
void LinkEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (const auto* line = qobject_cast<QLineEdit*>(editor))
        emit linkEdited(QPersistentModelIndex(index), line->text());
}
