/*
 * Shows the filtered history as a table whose rows are fetched in pages by a reader and kept in a
 * small cache. refresh() fixes a snapshot, stamps it with a new generation and asks for page 0;
 * pageRead() swaps the new rows in when that page comes. After that, data() asks for a page when a
 * cell of it is wanted and answers empty until it is there. Answers carry their generation, so
 * those of an earlier filter, order or file are dropped.
 */
#include "history/ApplyHistoryModel.h"

#include "history/ApplyHistoryPageReader.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Shared by all models and raised before each use, so the first generation is 1 and 0 stays free
// to mean that no refresh is waiting. It has no lock: the models must live on one thread.
quint64 g_generation = 0;

QString textOf(const ApplyRecord& record, int column)
{
    switch (column) {
    case ApplyHistoryModel::ColTime:
        return record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ApplyHistoryModel::ColAccount:
        return record.account;
    case ApplyHistoryModel::ColTab:
        return record.tab;
    case ApplyHistoryModel::ColTitle:
        return record.title;
    case ApplyHistoryModel::ColCaption:
        return record.caption;
    case ApplyHistoryModel::ColApplyState:
        return record.applyState;
    case ApplyHistoryModel::ColProductState:
        return record.productState;
    case ApplyHistoryModel::ColPass:
        return QString::number(record.pass);
    case ApplyHistoryModel::ColLink:
        return record.link;
    default:
        return QString();
    }
}

} // namespace

ApplyHistoryModel::ApplyHistoryModel(ApplyHistory* history, QObject* parent)
    : QAbstractTableModel(parent)
    , m_history(history)
    , m_reader(new ApplyHistoryPageReader(this))
{
    // Queued, so that answers are handled from the event loop and cannot reset the model in the
    // middle of a call such as data().
    connect(m_reader, &ApplyHistoryPageReader::snapshotTaken, this, &ApplyHistoryModel::snapshotTaken,
        Qt::QueuedConnection);
    connect(m_reader, &ApplyHistoryPageReader::pageRead, this, &ApplyHistoryModel::pageRead, Qt::QueuedConnection);
    if (!m_history)
        return;
    connect(m_history, &ApplyHistory::closing, this, [this] {
        // The new generation makes pages still on their way from the closed file fail the check in
        // pageRead().
        m_reader->setPath(QString());
        clearRows(++g_generation, 0);
    });
    // Direct: the removal starts only once the rows shown are pinned.
    connect(
        m_history, &ApplyHistory::aboutToRemove, this,
        [this] {
            // Before the first filter is set no rows are shown, so there is nothing to pin.
            if (m_active)
                m_reader->pin();
        },
        Qt::DirectConnection);
}

ApplyHistoryModel::~ApplyHistoryModel() = default;

void ApplyHistoryModel::setFilter(const ApplyFilter& filter)
{
    m_filter = filter;
    m_active = true;
    refresh();
}

QString ApplyHistoryModel::orderBy() const
{
    return ApplyHistoryStore::orderOf(m_sortColumn, m_sortOrder == Qt::AscendingOrder);
}

void ApplyHistoryModel::refresh()
{
    // While old records are removed, a snapshot of the GUI thread's connection could lose records
    // before the reader reads it: the reader takes it itself, pinned.
    const bool pinned = m_history && m_history->isRemoving();
    // The reader takes this snapshot without going through the history's reading methods, which
    // wait for queued records, so the wait is done here. On a time-out the refresh goes on with
    // what is written.
    if (pinned)
        m_history->flush();
    const ApplyHistory::Snapshot snapshot
        = m_history && !pinned ? m_history->snapshot(m_filter) : ApplyHistory::Snapshot();
    const quint64 generation = ++g_generation;
    m_reader->setPath(m_history ? m_history->path() : QString());
    m_reader->setGeneration(generation);
    // Answers to the old requests will be dropped without being crossed off here. Entries left
    // behind would block those pages in requestPage() and keep isReading() true.
    m_requested.clear();
    if (pinned) {
        // Count and newest id are not known yet: snapshotTaken() fills m_pending, and must do so
        // before page 0 arrives, since pageRead() takes the row count from it.
        m_pendingGeneration = generation;
        m_pending = ApplyHistory::Snapshot();
        ApplyHistoryStore::PageQuery query;
        query.filter = m_filter;
        query.column = m_sortColumn;
        query.ascending = m_sortOrder == Qt::AscendingOrder;
        query.limit = kPageRows;
        m_reader->requestPinnedSnapshot(generation, query);
        return;
    }
    if (snapshot.count == 0) {
        // Nothing to read: no need to wait for the reader.
        clearRows(generation, snapshot.maxId);
        return;
    }
    // The rows shown stay until the first page of the new ones is there: no empty flash.
    m_pendingGeneration = generation;
    m_pending = snapshot;
    ApplyHistoryStore::PageQuery query;
    query.filter = m_filter;
    query.column = m_sortColumn;
    query.ascending = m_sortOrder == Qt::AscendingOrder;
    query.maxId = snapshot.maxId;
    query.total = snapshot.count;
    query.limit = int(qMin<qint64>(kPageRows, snapshot.count));
    m_reader->request(generation, 0, query);
}

// Also gives up a refresh that is still waiting, by setting m_pendingGeneration to 0; its first
// page then no longer matches anything.
void ApplyHistoryModel::clearRows(quint64 generation, qint64 maxId)
{
    beginResetModel();
    m_pendingGeneration = 0;
    m_generation = generation;
    m_rows = 0;
    m_maxId = maxId;
    m_pages.clear();
    m_lastUse.clear();
    m_requested.clear();
    endResetModel();
}

void ApplyHistoryModel::snapshotTaken(quint64 generation, qint64 count, qint64 maxId)
{
    if (generation != m_pendingGeneration)
        return;
    // Only stored: the rows shown keep their own count and newest id until pageRead() swaps in
    // page 0.
    m_pending = ApplyHistory::Snapshot {count, maxId};
}

void ApplyHistoryModel::requestPage(int page) const
{
    // Nothing is asked for while a refresh waits: m_filter and the sort order may already be the
    // new ones, while m_rows and m_maxId still describe the old rows, and a query mixing them
    // would fit neither.
    if (m_pendingGeneration != 0 || m_requested.contains(page) || m_pages.contains(page))
        return;
    // With 250 rows, page 2 starts at 200 and gets a limit of 50; page 3 would start at 300 and is
    // refused.
    const qint64 offset = qint64(page) * kPageRows;
    if (page < 0 || offset >= m_rows)
        return;
    m_requested.insert(page);
    ApplyHistoryStore::PageQuery query;
    query.filter = m_filter;
    query.column = m_sortColumn;
    query.ascending = m_sortOrder == Qt::AscendingOrder;
    query.maxId = m_maxId;
    query.total = m_rows;
    query.offset = offset;
    query.limit = int(qMin<qint64>(kPageRows, m_rows - offset));
    // By key from a neighbour when one is here: no rows stepped over at all.
    const auto before = m_pages.constFind(page - 1);
    const auto after = m_pages.constFind(page + 1);
    // The page before serves only when it is full, as otherwise its last row would not be the one
    // directly ahead of this page. Failing that, the first row of the page after is the key; with
    // neither, only the offset places the page.
    if (before != m_pages.cend() && before->size() == kPageRows) {
        query.hasBefore = true;
        query.keyTime = before->last().time.toMSecsSinceEpoch();
        query.keyId = before->last().id;
    } else if (after != m_pages.cend() && !after->isEmpty()) {
        query.hasAfter = true;
        query.keyTime = after->first().time.toMSecsSinceEpoch();
        query.keyId = after->first().id;
    }
    m_reader->request(m_generation, page, query);
}

void ApplyHistoryModel::readRows(int first, int last) const
{
    // Rows 150 to 320 ask for pages 1, 2 and 3. requestPage() skips those already read, already
    // asked for or past the end.
    for (int page = qMax(0, first) / kPageRows; page <= last / kPageRows; ++page)
        requestPage(page);
}

void ApplyHistoryModel::pageRead(quint64 generation, int page, const QList<ApplyRecord>& rows)
{
    // Page 0 of the waiting refresh: the snapshot, its generation and its rows take over together
    // inside one reset, so a view never sees the new count with old pages.
    if (generation == m_pendingGeneration && page == 0) {
        beginResetModel();
        m_pendingGeneration = 0;
        m_generation = generation;
        m_rows = m_pending.count;
        m_maxId = m_pending.maxId;
        m_pages.clear();
        m_lastUse.clear();
        m_requested.clear();
        m_pages.insert(0, rows);
        used(0);
        endResetModel();
        if (m_rows > 0)
            emit pageArrived(0, int(qMin<qint64>(kPageRows, m_rows)) - 1);
        return;
    }
    // A page of an earlier generation, or one of the shown rows that comes while a refresh waits,
    // is dropped; refresh() has already emptied m_requested.
    if (generation != m_generation || m_pendingGeneration != 0)
        return;
    m_requested.remove(page);
    m_pages.insert(page, rows);
    // Asked for just now: the newest use.
    used(page);
    forgetUnusedPages();
    const int first = page * kPageRows;
    // Page 2 of 250 rows covers rows 200 to 249.
    const int last = int(qMin<qint64>(m_rows, qint64(first) + kPageRows)) - 1;
    if (last < first)
        return;
    // Makes the view call data() again for these rows, which now finds the page.
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    emit pageArrived(first, last);
}

void ApplyHistoryModel::used(int page) const
{
    m_lastUse.insert(page, ++m_uses);
}

void ApplyHistoryModel::forgetUnusedPages()
{
    while (m_pages.size() > kKeptPages) {
        // A plain search for the lowest use number is enough, with little more than kKeptPages
        // keys to look at.
        const auto oldest = std::min_element(m_pages.keyBegin(), m_pages.keyEnd(),
            [this](int a, int b) { return m_lastUse.value(a) < m_lastUse.value(b); });
        // The use entry goes first, because the iterator points into m_pages and is no longer
        // valid once the page is removed.
        m_lastUse.remove(*oldest);
        m_pages.remove(*oldest);
    }
}

bool ApplyHistoryModel::isRowRead(int row) const
{
    const auto page = m_pages.constFind(row / kPageRows);
    // The last test matters when a page came with fewer rows than the snapshot's count promised:
    // the missing ones count as not read.
    return row >= 0 && row < m_rows && page != m_pages.cend() && row % kPageRows < page->size();
}

ApplyRecord ApplyHistoryModel::recordAt(int row) const
{
    if (!isRowRead(row))
        return ApplyRecord();
    // Counts as a use and so keeps the page longer, but a missing page is not asked for here;
    // readRows() does that.
    used(row / kPageRows);
    return m_pages.value(row / kPageRows).at(row % kPageRows);
}

void ApplyHistoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // Kept even before the first filter is set, so that the first refresh() already reads in this
    // order.
    m_sortColumn = column;
    m_sortOrder = order;
    // A view sorts once when it is set up: that must not read anything yet.
    if (m_active)
        refresh();
}

int ApplyHistoryModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children. The count is capped because
    // views count rows in int.
    return parent.isValid() ? 0 : int(qMin<qint64>(m_rows, INT_MAX));
}

int ApplyHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ApplyHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    // Answered before the page is looked up, so asking for the alignment neither requests a page
    // nor counts as a use.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const int row = index.row();
    const auto page = m_pages.constFind(row / kPageRows);
    if (page == m_pages.cend()) {
        // The cell stays empty for now; the dataChanged() of pageRead() brings the view back for
        // it. Repeated calls for the same page add no second request.
        requestPage(row / kPageRows);
        return QVariant();
    }
    used(row / kPageRows);
    if (row % kPageRows >= page->size())
        return QVariant();
    return textOf(page->at(row % kPageRows), index.column());
}

QVariant ApplyHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Must follow the order of the Column enum, with ColumnCount entries, since section is used as
    // the index. The CSV header has an order of its own, with the link fourth instead of last.
    static const QStringList titles = {QStringLiteral("时间"), QStringLiteral("账号"), QStringLiteral("页面"),
        QStringLiteral("商品名称"), QStringLiteral("按钮文字"), QStringLiteral("申请状态"), QStringLiteral("商品状态"),
        QStringLiteral("轮次"), QStringLiteral("商品链接(双击可打开)")};
    return titles.at(section);
}
