#include "grab/LinkEditDelegate.h"

#include <QLineEdit>

void LinkEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (const auto* line = qobject_cast<QLineEdit*>(editor))
        emit linkEdited(QPersistentModelIndex(index), line->text());
}
