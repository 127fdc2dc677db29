#pragma once

#include "history/ApplyHistory.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QSet>

class ApplyHistoryPageReader;

// The run history as the tab shows it, however many records there are: the row count is the
// filter's count from the per-day counts, and rows are read a page at a time on a reader thread,
// by key where a neighbouring page is known, through an index for every column. A row not read yet
// shows empty until its page arrives (pageArrived). The rows are those of one moment (a snapshot up
// to the newest id then): records written later show after refresh(), and a view scrolled down
// does not move while they come; old records removed meanwhile stay in their rows (the reader pins
// the snapshot before a removal starts, and takes the snapshots of its time itself, pinned).
//
// The pages kept are the ones used last (asked for through data() or recordAt()), so that readers
// far apart (a view and a screen reader, two views) each keep their rows.
class ApplyHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The columns in the order of ApplyHistoryStore::select.
    enum Column {
        ColTime = 0,
        ColAccount,
        ColTab,
        ColTitle,
        ColCaption,
        ColApplyState,
        ColProductState,
        ColPass,
        ColLink,
        ColumnCount
    };

    static constexpr int kPageRows = 100;
    // Pages kept; the one used longest ago goes first.
    static constexpr int kKeptPages = 64;

    explicit ApplyHistoryModel(ApplyHistory* history, QObject* parent = nullptr);
    ~ApplyHistoryModel() override;

    void setFilter(const ApplyFilter& filter);
    const ApplyFilter& filter() const { return m_filter; }
    // The ORDER BY of the shown order (for the export).
    QString orderBy() const;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // The first filter set starts the reading. Takes a new snapshot (count and newest id) and asks
    // for the first page; the rows shown so far stay until it arrives.
    void refresh();
    // The record of a row; an empty one (id -1) while its page is not read.
    ApplyRecord recordAt(int row) const;
    bool isRowRead(int row) const;
    // A refresh or a page is still being read.
    bool isReading() const { return m_pendingGeneration != 0 || !m_requested.isEmpty(); }
    // Asks for the pages of rows first to last (the view asks through data()).
    void readRows(int first, int last) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    // A page of rows arrived and is shown (after a refresh, page 0 replaces the rows shown before).
    void pageArrived(int firstRow, int lastRow);

private:
    void requestPage(int page) const;
    void snapshotTaken(quint64 generation, qint64 count, qint64 maxId);
    void pageRead(quint64 generation, int page, const QList<ApplyRecord>& rows);
    void clearRows(quint64 generation, qint64 maxId);
    void used(int page) const;
    void forgetUnusedPages();

    QPointer<ApplyHistory> m_history;
    ApplyHistoryPageReader* m_reader = nullptr;
    ApplyFilter m_filter;
    int m_sortColumn = ColTime;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    bool m_active = false;

    // What is shown.
    quint64 m_generation = 0;
    qint64 m_rows = 0;
    qint64 m_maxId = 0;
    QHash<int, QList<ApplyRecord>> m_pages;
    // When each page was used last, on a clock of uses.
    mutable QHash<int, quint64> m_lastUse;
    mutable quint64 m_uses = 0;
    mutable QSet<int> m_requested;
    // A refresh waiting for its first page: its snapshot, shown when the page comes.
    quint64 m_pendingGeneration = 0;
    ApplyHistory::Snapshot m_pending;
};
