#include "history/ApplyHistoryModel.h"

#include <QDateTime>
#include <QSqlRecord>

namespace {

const char* const kSortColumns[]
    = {"htime", "haccount", "htab", "htitle", "hcaption", "hstate", "hproduct", "hpass", "hurl"};

} // namespace

ApplyHistoryModel::ApplyHistoryModel(ApplyHistory* history, QObject* parent)
    : QSqlQueryModel(parent)
    , m_history(history)
{ }

void ApplyHistoryModel::setFilter(const ApplyFilter& filter)
{
    m_filter = filter;
    m_active = true;
    refresh();
}

QString ApplyHistoryModel::orderBy() const
{
    const QString direction = m_sortOrder == Qt::AscendingOrder ? QStringLiteral("asc") : QStringLiteral("desc");
    // Equal values keep the newest first, as the time index gives them.
    if (m_sortColumn == ColTime)
        return QStringLiteral("htime %1, hid %1").arg(direction);
    return QStringLiteral("%1 %2, htime desc, hid desc").arg(QLatin1String(kSortColumns[m_sortColumn]), direction);
}

void ApplyHistoryModel::refresh()
{
    // The old statement goes first: while it is open, a new one would see its old snapshot.
    clear();
    if (m_history)
        setQuery(m_history->select(m_filter, orderBy(), false));
}

void ApplyHistoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // A view sorts once when it is set up: that must not read anything yet.
    if (m_active)
        refresh();
}

ApplyRecord ApplyHistoryModel::recordAt(int row) const
{
    return ApplyHistoryStore::recordFrom(record(row));
}

int ApplyHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ApplyHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const QVariant value = QSqlQueryModel::data(index, Qt::DisplayRole);
    if (index.column() == ColTime)
        return QDateTime::fromMSecsSinceEpoch(value.toLongLong()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

QVariant ApplyHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QSqlQueryModel::headerData(section, orientation, role);
    static const QStringList titles = {QStringLiteral("时间"), QStringLiteral("账号"), QStringLiteral("页面"),
        QStringLiteral("商品名称"), QStringLiteral("按钮文字"), QStringLiteral("申请状态"), QStringLiteral("商品状态"),
        QStringLiteral("轮次"), QStringLiteral("商品链接(双击可打开)")};
    return titles.at(section);
}
