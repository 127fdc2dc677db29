#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// One apply as the run history keeps it.
struct ApplyRecord
{
    qint64 id = -1;
    QDateTime time; // when the result came back
    QString account; // the site account that applied
    QString tab; // "枚举抢购" or "自定义抢购"
    QString link; // the product link
    QString title; // the product title from the row
    QString caption; // the apply button's caption as read ("" when none was read)
    QString applyState; // the application state written ("" when the row kept its states)
    QString productState; // the product state written
    int pass = 0;
};

// What the tab shows: an invalid day or an empty state means no filter on it; noState keeps only
// the records written with no product state.
struct ApplyFilter
{
    QDate day;
    QString productState;
    bool noState = false;

    bool filtersState() const { return noState || !productState.isEmpty(); }
};

// The SQL of the run history on one open connection: one record per apply in the table tbApplyLog,
// and a trigger-kept table of counts per day and product state that answers the day list, the state
// list, the count and the chart without reading the records. Opening the file, the threads and the
// order of writes and reads are ApplyHistory's. Every statement binds its values; failures come back
// as false or -1.
class ApplyHistoryStore
{
public:
    static QString tableName();

    explicit ApplyHistoryStore(const QSqlDatabase& db);

    QSqlDatabase database() const;
    // Makes the tables when missing.
    bool createSchema() const;

    // Whether the links file still holds records of an older version of the program.
    static bool hasOldRecords(const QSqlDatabase& links);
    // Told how many of the old records were gone through, of how many, every kMoveSlice of them.
    using MoveProgress = std::function<void(qint64 done, qint64 total)>;
    static constexpr int kMoveSlice = 2000;
    // Moves the records that links holds over, then drops their table there. The number copied
    // (0 when there was nothing), -1 when the copy failed and the old records stay where they are.
    qint64 moveFrom(const QSqlDatabase& links, const MoveProgress& progress) const;

    // False, with the database's reason in *error, when the record could not be written.
    bool add(const ApplyRecord& record, QString* error = nullptr) const;
    // All of them in one transaction; the ids are filled in. False (nothing written) on failure.
    bool addAll(QList<ApplyRecord>& records, QString* error = nullptr) const;
    // Rewrites the title, caption, account and pass of the record `id` with record's. Its time and
    // states stay: the counts per day and state stay true. False when nothing was rewritten.
    bool update(qint64 id, const ApplyRecord& record, QString* error = nullptr) const;
    // Removes the records older than days before now, at most limit of them (all when negative);
    // the number removed, or -1 on failure.
    int removeOlderThan(int days, const QDateTime& now, int limit = -1) const;

    // Newest first. For small histories.
    QList<ApplyRecord> load(const QDate& day = QDate(), const QString& productState = QString()) const;
    // The days that have records, newest first, and the product states that occur (an empty one,
    // records with no state, last).
    QList<QDate> days() const;
    QStringList productStates() const;
    qint64 count(const ApplyFilter& filter) const;

    struct DayCount
    {
        QDate day;
        QString productState;
        qint64 count = 0;
    };
    // Records per day and product state, oldest day first.
    QList<DayCount> dayCounts(const ApplyFilter& filter) const;

    // The record count of a filter and the newest id, read together: what a paged view shows.
    struct Snapshot
    {
        qint64 count = 0;
        qint64 maxId = 0;
    };
    Snapshot snapshot(const ApplyFilter& filter) const;

    // The shown columns in the tab's order (the table's column names, the time first).
    static QStringList shownColumns();
    // The ORDER BY of a shown column: equal values in id order, the same way.
    static QString orderOf(int column, bool ascending);
    // Every shown column has an index, so that a sort reads a page without sorting the table, and so
    // has every column after the product state, so that a state filter in any sort does not sort that
    // state's records either (the product state's own serves a state filter in time order). A new file
    // gets them at once; an older one on the writer's thread, one at a time.
    struct SortIndex
    {
        QString name;
        QStringList keys; // SQL, in order
    };
    static QList<SortIndex> sortIndexes();
    // The name of the first index the file lacks; empty when it has them all.
    QString missingSortIndex() const;
    bool createSortIndex(const QString& name) const;
    bool createSortIndexes() const;

    // One page of the shown order within a snapshot (ids up to maxId): the rows from offset on. A
    // page past the middle is read from the other end, so no read steps over more than half.
    struct PageQuery
    {
        ApplyFilter filter;
        int column = 0;
        bool ascending = false;
        qint64 maxId = 0;
        qint64 total = 0;
        qint64 offset = 0;
        int limit = 100;
        // In time order, the row just before (after) the page when it is known: read by key from it.
        bool hasBefore = false;
        bool hasAfter = false;
        qint64 keyTime = 0;
        qint64 keyId = 0;
    };
    QList<ApplyRecord> page(const PageQuery& query) const;
    // The statement page() runs, with its values in order; no statement when there is nothing to read.
    // reverse: the rows come from the other end, last first.
    struct PageStatement
    {
        QString sql;
        QVariantList values;
        bool reverse = false;
    };
    static PageStatement pageStatement(const PageQuery& query);

    // The shown columns in the tab's order, for the filter and ordered by orderBy (SQL, trusted).
    // Executed; forward-only for a stream (export), scrollable for a model.
    QSqlQuery select(const ApplyFilter& filter, const QString& orderBy, bool forwardOnly) const;
    static QString defaultOrder();
    static ApplyRecord recordFrom(const QSqlQuery& query);
    static ApplyRecord recordFrom(const QSqlRecord& row);

private:
    QSqlDatabase m_db;
};
