/*
 * Keeps the apply records in an SQLite table and reads them back by filter, sort column and page.
 * Triggers made by createSchema() keep a second, small table of counts per local day and product
 * state, from which counts, days and states are read without going through the records. For a
 * paged view, the count and newest id from snapshot() go into a PageQuery, which pageStatement()
 * turns into SQL and page() runs. The sort indexes are created apart from the schema, with the
 * same keys the page order uses.
 */
#include "history/ApplyHistoryStore.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

const QString kTable = QStringLiteral("tbApplyLog");
const QString kDayTable = QStringLiteral("tbApplyDay");
// recordOf() reads these by position, htime at 0 to hid at 9, so a change of order has to be made
// there as well.
const QString kColumns = QStringLiteral("htime, haccount, htab, htitle, hcaption, hstate, hproduct, hpass, hurl, hid");
// bindInsert() binds in this order, and copyColumns in moveFrom() lists the same one. The id is
// left out, so SQLite gives it.
const QString kInsertColumns = QStringLiteral("htime, haccount, htab, hurl, htitle, hcaption, hstate, hproduct, hpass");
// A product state is empty or, in records of older versions, null: both read as no state. Filters and
// the sort by state use this one expression, so that they go through the index on it.
const QString kProductKey = QStringLiteral("coalesce(hproduct, '')");

// What a shown column is sorted and indexed by. The product state's index ends with the time, so a
// state filter reads its rows in time order through it as well.
QStringList sortKeysOf(const QString& column)
{
    if (column == QLatin1String("hproduct"))
        return {kProductKey, QStringLiteral("htime")};
    return {column};
}

// The column without its h, as the time index always was named.
QString shortName(const QString& column)
{
    return column.mid(1);
}

// Records of the filter's product state (or of none), for the main table.
QString productWhere(const ApplyFilter& filter, QVariantList* values)
{
    // The wish for no state wins over a named state; with neither, nothing is added and nothing
    // bound.
    if (!filter.noState && filter.productState.isEmpty())
        return QString();
    *values << (filter.noState ? QStringLiteral("") : filter.productState);
    return QStringLiteral(" and %1 = ?").arg(kProductKey);
}

// The local calendar day of a record's time (milliseconds), as SQLite computes it in the triggers.
QString dayExpression(const QString& time)
{
    // The division turns milliseconds into the seconds unixepoch expects. The result has to equal
    // dayKey() for the same day, as dayWhere() compares the two.
    return QStringLiteral("cast(strftime('%Y%m%d', %1 / 1000, 'unixepoch', 'localtime') as integer)").arg(time);
}

// 5 March 2024 becomes 2024 * 10000 + 3 * 100 + 5 = 20240305, so keys sort as their days do.
int dayKey(const QDate& day)
{
    return day.year() * 10000 + day.month() * 100 + day.day();
}

QDate dayFromKey(int key)
{
    return QDate(key / 10000, key / 100 % 100, key % 100);
}

qint64 dayStartMs(const QDate& day)
{
    return day.startOfDay().toMSecsSinceEpoch();
}

bool run(QSqlQuery& query, QString* error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool execLogged(QSqlQuery& query, const QString& statement, const char* what)
{
    if (query.exec(statement))
        return true;
    qDebug() << what << query.lastError().text();
    return false;
}

// The where clause of the summary table for a filter, with its values in order.
QString dayWhere(const ApplyFilter& filter, QVariantList* values)
{
    QString where = QStringLiteral(" where 1 = 1");
    if (filter.day.isValid()) {
        where += QStringLiteral(" and hday = ?");
        *values << dayKey(filter.day);
    }
    // The triggers store the state already through coalesce, so the bare column is compared here
    // and kProductKey is not needed.
    if (filter.noState) {
        where += QStringLiteral(" and hproduct = ''");
    } else if (!filter.productState.isEmpty()) {
        where += QStringLiteral(" and hproduct = ?");
        *values << filter.productState;
    }
    return where;
}

// Values go in by position and must follow kInsertColumns. Binding starts at the first place again
// after exec(), so addAll() can reuse one prepared query.
void bindInsert(QSqlQuery& query, const ApplyRecord& record)
{
    query.addBindValue(record.time.toMSecsSinceEpoch());
    query.addBindValue(record.account);
    query.addBindValue(record.tab);
    query.addBindValue(record.link);
    query.addBindValue(record.title);
    query.addBindValue(record.caption);
    query.addBindValue(record.applyState);
    query.addBindValue(record.productState);
    query.addBindValue(record.pass);
}

// Moves the records an older program kept in the links file over. The copy is one transaction of
// the history; only after it the table goes from the links file. A copy interrupted before that

// Records whose id is free keep it; the others (ids taken meanwhile by other records) get new ids.
// Both statements work on one range of old ids: a record's copy always has its own id, so the
// second one never needs a copy of another range.
const char* const kMoveStatements[] = {
    "insert into main.%1 (hid, %2) select l.hid, %3 from links.%1 l where l.hid > ? and l.hid <= ? and "
    "not exists (select 1 from main.%1 m where m.hid = l.hid)",
    "insert into main.%1 (%2) select %3 from links.%1 l where l.hid > ? and l.hid <= ? and "
    "not exists (select 1 from main.%1 m where %4)",
};

bool step(QSqlQuery& query, const char* what)
{
    if (query.exec())
        return true;
    qDebug() << what << query.lastError().text();
    return false;
}

} // namespace

QString ApplyHistoryStore::tableName()
{
    return kTable;
}

ApplyHistoryStore::ApplyHistoryStore(const QSqlDatabase& db)
    : m_db(db)
{ }

QSqlDatabase ApplyHistoryStore::database() const
{
    return m_db;
}

bool ApplyHistoryStore::hasOldRecords(const QSqlDatabase& links)
{
    if (!links.isOpen() || !links.tables().contains(kTable))
        return false;
    QSqlQuery query(QStringLiteral("select exists (select 1 from %1)").arg(kTable), links);
    return query.next() && query.value(0).toBool();
}

// Gives the number of records copied, 0 if there is no old table, -1 if the copy failed.
// createSchema() has to have run before: the copy inserts into its table, and its triggers count
// the moved records too.
qint64 ApplyHistoryStore::moveFrom(const QSqlDatabase& links, const MoveProgress& progress) const
{
    if (!links.isOpen() || !links.tables().contains(kTable))
        return 0;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("attach database ? as links"));
    query.addBindValue(links.databaseName());
    if (!query.exec()) {
        qDebug() << "apply_log_move_fail" << query.lastError().text();
        return -1;
    }
    const QString copyColumns = QStringLiteral("l.htime, l.haccount, l.htab, l.hurl, l.htitle, l.hcaption, l.hstate, "
                                               "l.hproduct, l.hpass");
    // Two nulls are equal for "is", while = would give null: a record with a null field would then
    // not be recognised as its own copy.
    const QString same = QStringLiteral("m.hid = l.hid and m.htime = l.htime and m.hurl is l.hurl and m.hpass is "
                                        "l.hpass and m.haccount is l.haccount and m.htitle is l.htitle");
    qint64 total = 0;
    if (query.exec(QStringLiteral("select count(*) from links.%1").arg(kTable)) && query.next())
        total = query.value(0).toLongLong();
    query.finish();

    // The copy is one transaction of the history, made a slice of ids at a time so that the one
    // waiting sees it advance; only after it the table goes from the links file. A copy interrupted
    // before that removal is made again: a record already here (same id, same content) is not
    // copied twice.
    qint64 done = 0;
    qint64 copied = 0;
    bool ok = execLogged(query, QStringLiteral("begin immediate"), "apply_log_move_fail");
    QSqlQuery bound(m_db);
    QSqlQuery copy[2] = {QSqlQuery(m_db), QSqlQuery(m_db)};
    // Prepared after the attach, as it names a table of links. It finds the last id of the next
    // slice and its number of records: with ids 1, 2, 5, 9 and a slice of 3, first 5 and 3, then 9
    // and 1.
    ok = ok
        && bound.prepare(QStringLiteral(
            "select max(hid), count(*) from (select hid from links.%1 where hid > ? order by hid limit %2)")
                             .arg(kTable)
                             .arg(kMoveSlice));
    ok = ok && copy[0].prepare(QLatin1String(kMoveStatements[0]).arg(kTable, kInsertColumns, copyColumns));
    ok = ok && copy[1].prepare(QLatin1String(kMoveStatements[1]).arg(kTable, kInsertColumns, copyColumns, same));
    if (ok && progress)
        progress(0, total);
    qint64 last = std::numeric_limits<qint64>::min();
    while (ok) {
        bound.addBindValue(last);
        // An aggregate gives a row even when no id is left, so the end shows as a count of 0 with
        // ok still true, and the transaction is committed.
        ok = step(bound, "apply_log_move_fail") && bound.next();
        const qint64 slice = ok ? bound.value(1).toLongLong() : 0;
        if (slice == 0)
            break;
        const qint64 upTo = bound.value(0).toLongLong();
        bound.finish();
        // The order matters: the first statement keeps the ids that are free, the second then sees
        // those copies as the same records and takes just the ones whose id belongs to another
        // record.
        for (QSqlQuery& statement : copy) {
            statement.addBindValue(last);
            statement.addBindValue(upTo);
            ok = ok && step(statement, "apply_log_move_fail");
            if (ok)
                copied += statement.numRowsAffected();
        }
        last = upTo;
        done = qMin(total, done + slice);
        if (ok && progress)
            progress(done, total);
    }
    // A select still open on links would keep that database locked, and the detach below would
    // fail.
    bound.finish();
    for (QSqlQuery& statement : copy)
        statement.finish();
    ok = ok && execLogged(query, QStringLiteral("commit"), "apply_log_move_fail");
    if (!ok)
        query.exec(QStringLiteral("rollback"));
    // Comes after the end of the transaction, which holds links until then.
    query.exec(QStringLiteral("detach database links"));
    if (!ok)
        return -1;

    QSqlQuery drop(links);
    if (!execLogged(drop, QStringLiteral("drop table %1").arg(kTable), "apply_log_move_drop_fail"))
        return copied; // copied; the next start finds the copies and removes the table then
    qDebug() << "apply_log_moved" << links.databaseName() << copied;
    // The freed pages would stay in the links file, which is read whole at every start.
    drop.exec(QStringLiteral("vacuum"));
    return copied;
}

// Can be run at each start: what exists is left as it is, and the first failing step stops the
// rest.
bool ApplyHistoryStore::createSchema() const
{
    QSqlQuery query(m_db);
    bool ok = execLogged(query,
        QStringLiteral("create table if not exists %1 (hid integer primary key autoincrement, "
                       "htime integer not null, haccount vchar, htab vchar, hurl vchar, "
                       "htitle vchar, hcaption vchar, hstate vchar, hproduct vchar, hpass integer)")
            .arg(kTable),
        "apply_log_create_fail");
    ok = ok
        && execLogged(query, QStringLiteral("create index if not exists %1_time on %1 (htime)").arg(kTable),
            "apply_log_create_fail");
    // One row per day and state. The insert trigger's conflict clause goes by this key, and
    // hproduct may not be null, hence the coalesce in both triggers.
    ok = ok
        && execLogged(query,
            QStringLiteral("create table if not exists %1 (hday integer not null, hproduct vchar not null, "
                           "hcount integer not null, primary key (hday, hproduct)) without rowid")
                .arg(kDayTable),
            "apply_log_create_fail");
    // Runs inside the transaction of the insert, so record and count go in together. The first
    // record of a day and state makes a row with 1, the second turns it into 2. No trigger covers
    // updates: a statement that changes htime or hproduct has to correct the counts itself.
    ok = ok
        && execLogged(query,
            QStringLiteral("create trigger if not exists %1_count_add after insert on %1 begin "
                           "insert into %2 (hday, hproduct, hcount) values (%3, coalesce(new.hproduct, ''), 1) "
                           "on conflict (hday, hproduct) do update set hcount = hcount + 1; end")
                .arg(kTable, kDayTable, dayExpression(QStringLiteral("new.htime"))),
            "apply_log_create_fail");
    // A row whose count reaches 0 is removed, so days() and productStates() do not offer days or
    // states without records.
    ok = ok
        && execLogged(query,
            QStringLiteral("create trigger if not exists %1_count_remove after delete on %1 begin "
                           "update %2 set hcount = hcount - 1 where hday = %3 and hproduct = "
                           "coalesce(old.hproduct, ''); delete from %2 where hday = %3 and hproduct = "
                           "coalesce(old.hproduct, '') and hcount <= 0; end")
                .arg(kTable, kDayTable, dayExpression(QStringLiteral("old.htime"))),
            "apply_log_create_fail");
    return ok;
}

bool ApplyHistoryStore::add(const ApplyRecord& record, QString* error) const
{
    QSqlQuery query(m_db);
    if (!query.prepare(
            QStringLiteral("insert into %1 (%2) values (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kTable, kInsertColumns))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    bindInsert(query, record);
    return run(query, error);
}

// Adds the whole list or nothing, and writes the new ids into the records; they count only when it
// returns true. An empty list succeeds.
bool ApplyHistoryStore::addAll(QList<ApplyRecord>& records, QString* error) const
{
    QSqlDatabase db = m_db;
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("no history file");
        return false;
    }
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    bool ok = query.prepare(
        QStringLiteral("insert into %1 (%2) values (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kTable, kInsertColumns));
    for (int i = 0; ok && i < records.size(); ++i) {
        bindInsert(query, records.at(i));
        ok = query.exec();
        if (ok)
            records[i].id = query.lastInsertId().toLongLong();
    }
    if (ok && db.commit())
        return true;
    // The query's error if an insert failed, the connection's if the commit did. It is read before
    // finish(), which clears it.
    if (error)
        *error = query.lastError().type() != QSqlError::NoError ? query.lastError().text() : db.lastError().text();
    query.finish();
    db.rollback();
    return false;
}

// Changes none of the columns the daily counts depend on, so the counts need no correction. An
// unknown id is reported as a failure.
bool ApplyHistoryStore::update(qint64 id, const ApplyRecord& record, QString* error) const
{
    QSqlQuery query(m_db);
    if (!query.prepare(QStringLiteral("update %1 set htitle = ?, hcaption = ?, haccount = ?, hpass = ? where hid = ?")
                           .arg(kTable))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    query.addBindValue(record.title);
    query.addBindValue(record.caption);
    query.addBindValue(record.account);
    query.addBindValue(record.pass);
    query.addBindValue(id);
    if (!run(query, error))
        return false;
    // SQLite counts a matched row even if its values stay the same, so 0 means that the id is
    // missing.
    if (query.numRowsAffected() == 1)
        return true;
    if (error)
        *error = QStringLiteral("no record %1").arg(id);
    return false;
}

// Removes what is older than the given days: 30 days at noon on 31 March takes records from before
// noon on 1 March. A limit of 0 or more takes the oldest first, so a caller can work in small
// steps; a negative one means no limit. Returns -1 on failure.
int ApplyHistoryStore::removeOlderThan(int days, const QDateTime& now, int limit) const
{
    QSqlQuery query(m_db);
    const QString statement = limit < 0
        ? QStringLiteral("delete from %1 where htime < ?").arg(kTable)
        : QStringLiteral("delete from %1 where hid in (select hid from %1 where htime < ? order by htime limit ?)")
              .arg(kTable);
    if (!query.prepare(statement))
        return -1;
    query.addBindValue(now.addDays(-qMax(0, days)).toMSecsSinceEpoch());
    if (limit >= 0)
        query.addBindValue(limit);
    QString error;
    if (!run(query, &error)) {
        qDebug() << "apply_log_prune_fail" << error;
        return -1;
    }
    // Rows changed by the count trigger are not in this number.
    return query.numRowsAffected();
}

ApplyHistoryStore::Snapshot ApplyHistoryStore::snapshot(const ApplyFilter& filter) const
{
    // One read transaction: the count and the newest id of the same moment, whatever the writer does.
    QSqlDatabase db = m_db;
    Snapshot result;
    // Fails if the connection is already in a transaction, as when the reader has pinned. The
    // reads then belong to that one, and the commit below is skipped so that it stays open.
    const bool transaction = db.transaction();
    result.count = count(filter);
    QSqlQuery query(db);
    // The newest id of the whole table, not of the filter: it serves as the bound that keeps later
    // records out of the pages.
    if (query.exec(QStringLiteral("select coalesce(max(hid), 0) from %1").arg(kTable)) && query.next())
        result.maxId = query.value(0).toLongLong();
    query.finish();
    if (transaction)
        db.commit();
    return result;
}

// The position in this list is the column number of a PageQuery. htime has to stay first, as
// pageStatement() takes column 0 for the time.
QStringList ApplyHistoryStore::shownColumns()
{
    return {QStringLiteral("htime"), QStringLiteral("haccount"), QStringLiteral("htab"), QStringLiteral("htitle"),
        QStringLiteral("hcaption"), QStringLiteral("hstate"), QStringLiteral("hproduct"), QStringLiteral("hpass"),
        QStringLiteral("hurl")};
}

// Column 6 descending gives kProductKey desc, htime desc, hid desc. One direction for the whole
// list lets SQLite walk an index either way. A number outside the list sorts by time.
QString ApplyHistoryStore::orderOf(int column, bool ascending)
{
    const QString direction = ascending ? QStringLiteral(" asc") : QStringLiteral(" desc");
    // The id is the last key of every index: equal values cost no sort.
    QStringList keys = sortKeysOf(shownColumns().value(column, QStringLiteral("htime")));
    keys << QStringLiteral("hid");
    return keys.join(direction + QStringLiteral(", ")) + direction;
}

// The keys come from sortKeysOf(), as in orderOf(); if the two differed, SQLite would have to
// sort. haccount, for example, gets tbApplyLog_account and tbApplyLog_product_account.
QList<ApplyHistoryStore::SortIndex> ApplyHistoryStore::sortIndexes()
{
    QList<SortIndex> all;
    // One per column: a sort over every record. The product state's has the time as well.
    for (const QString& column : shownColumns()) {
        // The plain name tbApplyLog_product belongs to the older index that createSortIndex()
        // drops; "if not exists" would take that one for this.
        const QString name = column == QLatin1String("hproduct") ? QStringLiteral("product_time") : shortName(column);
        all.append({kTable + QLatin1Char('_') + name, sortKeysOf(column)});
    }
    // The state first, then the column: a state filter in any sort reads its page without sorting
    // the state's records. Time and state are served by the product state's index above.
    for (const QString& column : shownColumns()) {
        if (column == QLatin1String("htime") || column == QLatin1String("hproduct"))
            continue;
        all.append(
            {kTable + QStringLiteral("_product_") + shortName(column), QStringList {kProductKey} + sortKeysOf(column)});
    }
    return all;
}

// Gives the first missing name in the order of sortIndexes(), or an empty string. A lookup that
// fails does not count as missing.
QString ApplyHistoryStore::missingSortIndex() const
{
    QSqlQuery query(m_db);
    for (const SortIndex& index : sortIndexes()) {
        query.prepare(QStringLiteral("select 1 from sqlite_master where type = 'index' and name = ?"));
        query.addBindValue(index.name);
        if (query.exec() && !query.next())
            return index.name;
    }
    return QString();
}

bool ApplyHistoryStore::createSortIndex(const QString& name) const
{
    const QList<SortIndex> all = sortIndexes();
    const auto index
        = std::find_if(all.begin(), all.end(), [&name](const SortIndex& each) { return each.name == name; });
    if (index == all.end())
        return false;
    QSqlQuery query(m_db);
    if (!execLogged(query,
            QStringLiteral("create index if not exists %1 on %2 (%3)")
                .arg(index->name, kTable, index->keys.join(QStringLiteral(", "))),
            "apply_log_index_fail"))
        return false;
    // The state's index of earlier versions (the state alone) serves nothing any more.
    if (index->name == kTable + QStringLiteral("_product_time"))
        execLogged(query, QStringLiteral("drop index if exists %1_product").arg(kTable), "apply_log_index_fail");
    return true;
}

// Ends because a created index is found by the next missingSortIndex(), and a failed one returns
// at once.
bool ApplyHistoryStore::createSortIndexes() const
{
    for (QString name = missingSortIndex(); !name.isEmpty(); name = missingSortIndex()) {
        if (!createSortIndex(name))
            return false;
    }
    return true;
}

// Finds the page from the time and id of a neighbouring row if the request has one, otherwise by
// offset from the nearer end. Values must be added in the order of the question marks in sql.
ApplyHistoryStore::PageStatement ApplyHistoryStore::pageStatement(const PageQuery& request)
{
    PageStatement statement;
    // Records added after the snapshot have higher ids and stay out, so the offsets do not shift.
    QString where = QStringLiteral(" where hid <= ?");
    statement.values << request.maxId;
    if (request.filter.day.isValid()) {
        where += QStringLiteral(" and htime >= ? and htime < ?");
        // The end is the start of the next day, not 24 hours later, which keeps days with a clock
        // change whole.
        statement.values << dayStartMs(request.filter.day) << dayStartMs(request.filter.day.addDays(1));
    }
    where += productWhere(request.filter, &statement.values);
    qint64 offset = qMax<qint64>(0, request.offset);
    qint64 limit = request.limit;
    // Within one state the state's order is its time order; said so, SQLite reads it from the index
    // instead of sorting the state's records.
    int column = request.column;
    if (request.filter.filtersState() && shownColumns().value(column) == QLatin1String("hproduct"))
        column = 0;
    const bool byTime = column == 0;
    // Time and id never repeat and are never empty: a neighbour's key finds the page at once.
    const QString after = QStringLiteral(" and htime >= ? and (htime > ? or hid > ?)");
    // For a key of time 500 and id 7, this takes 500 with id 6 and 499 with id 9, but not 500 with
    // id 8. The first condition gives the index its starting point, the second settles equal
    // times.
    const QString before = QStringLiteral(" and htime <= ? and (htime < ? or hid < ?)");
    if (byTime && (request.hasBefore || request.hasAfter)) {
        // With hasBefore the key is the row just ahead of the page, with hasAfter the row just
        // behind it. The latter is read backwards from the key, so that the limit takes the
        // nearest rows. The offset is dropped, as the key already marks the place.
        statement.reverse = request.hasAfter;
        where += (request.ascending != statement.reverse) ? after : before;
        statement.values << request.keyTime << request.keyTime << request.keyId;
        offset = 0;
    } else if (offset * 2 + limit > request.total) {
        // With a total of 1000, offset 900 and limit 50, end is 950 and the offset from the back
        // 50, so 50 rows are skipped instead of 900. At offset 980, end is 1000 and the limit 20.
        // The total must be the count for the same filter and maxId, or the page is shifted.
        statement.reverse = true;
        const qint64 end = qMin(request.total, offset + limit);
        limit = qMax<qint64>(0, end - offset);
        offset = request.total - end;
    }
    // An empty sql means no page, for a limit of 0 or an offset past the total; page() then asks
    // nothing of the database.
    if (limit <= 0)
        return statement;
    statement.sql = QStringLiteral("select %1 from %2").arg(kColumns, kTable) + where + QStringLiteral(" order by ")
        + orderOf(column, request.ascending != statement.reverse) + QStringLiteral(" limit ? offset ?");
    statement.values << limit << offset;
    return statement;
}

QList<ApplyRecord> ApplyHistoryStore::page(const PageQuery& request) const
{
    const PageStatement statement = pageStatement(request);
    QList<ApplyRecord> rows;
    if (statement.sql.isEmpty())
        return rows;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(statement.sql)) {
        qDebug() << "apply_log_page_fail" << query.lastError().text();
        return rows;
    }
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
    if (!query.exec()) {
        qDebug() << "apply_log_page_fail" << query.lastError().text();
        return rows;
    }
    while (query.next())
        rows.append(recordFrom(query));
    // Rows read from the far end, or back from a key, come in the opposite order to the one asked
    // for.
    if (statement.reverse)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QString ApplyHistoryStore::defaultOrder()
{
    return QStringLiteral("htime desc, hid desc");
}

// Returns the query before its first row, or inactive if it failed, so callers check isActive().
// orderBy goes into the statement as text and has to be a finished list such as orderOf() gives.
QSqlQuery ApplyHistoryStore::select(const ApplyFilter& filter, const QString& orderBy, bool forwardOnly) const
{
    QString sql = QStringLiteral("select %1 from %2 where 1 = 1").arg(kColumns, kTable);
    QVariantList values;
    if (filter.day.isValid()) {
        sql += QStringLiteral(" and htime >= ? and htime < ?");
        values << dayStartMs(filter.day) << dayStartMs(filter.day.addDays(1));
    }
    sql += productWhere(filter, &values);
    sql += QStringLiteral(" order by ") + (orderBy.isEmpty() ? defaultOrder() : orderBy);
    QSqlQuery query(m_db);
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql)) {
        qDebug() << "apply_log_select_fail" << query.lastError().text();
        return query;
    }
    for (const QVariant& value : qAsConst(values))
        query.addBindValue(value);
    if (!query.exec())
        qDebug() << "apply_log_select_fail" << query.lastError().text();
    return query;
}

namespace {

// Works for a query's current row and for a QSqlRecord alike, as both have value(int). Null text
// becomes an empty string and a null pass 0.
template <typename Row> ApplyRecord recordOf(const Row& row)
{
    ApplyRecord record;
    record.time = QDateTime::fromMSecsSinceEpoch(row.value(0).toLongLong());
    record.account = row.value(1).toString();
    record.tab = row.value(2).toString();
    record.title = row.value(3).toString();
    record.caption = row.value(4).toString();
    record.applyState = row.value(5).toString();
    record.productState = row.value(6).toString();
    record.pass = row.value(7).toInt();
    record.link = row.value(8).toString();
    record.id = row.value(9).toLongLong();
    return record;
}

} // namespace

ApplyRecord ApplyHistoryStore::recordFrom(const QSqlQuery& query)
{
    return recordOf(query);
}

ApplyRecord ApplyHistoryStore::recordFrom(const QSqlRecord& row)
{
    return recordOf(row);
}

// An invalid day means no filter by day, an empty state none by state. The newest record comes
// first.
QList<ApplyRecord> ApplyHistoryStore::load(const QDate& day, const QString& productState) const
{
    QList<ApplyRecord> records;
    QSqlQuery query = select(ApplyFilter {day, productState}, QString(), true);
    while (query.isActive() && query.next())
        records.append(recordFrom(query));
    return records;
}

// The summary table has one row for each state of a day, hence the distinct.
QList<QDate> ApplyHistoryStore::days() const
{
    QList<QDate> result;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("select distinct hday from %1 order by hday desc").arg(kDayTable)))
        return result;
    while (query.next())
        result.append(dayFromKey(query.value(0).toInt()));
    return result;
}

// The comparison in the order gives 0 or 1, so the states for which it holds come last.
QStringList ApplyHistoryStore::productStates() const
{
    QStringList result;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("select distinct hproduct from %1 order by hproduct = '', hproduct").arg(kDayTable)))
        return result;
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

// Adds up the daily rows instead of counting records: rows of 4 and 2 give 6. A sum over no rows
// is null, which coalesce makes 0; an error gives 0 as well.
qint64 ApplyHistoryStore::count(const ApplyFilter& filter) const
{
    QVariantList values;
    QSqlQuery query(m_db);
    if (!query.prepare(
            QStringLiteral("select coalesce(sum(hcount), 0) from %1").arg(kDayTable) + dayWhere(filter, &values)))
        return 0;
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

// Gives singly the rows count() adds up, oldest day first. That is the order of the table's
// primary key, so no sort is needed.
QList<ApplyHistoryStore::DayCount> ApplyHistoryStore::dayCounts(const ApplyFilter& filter) const
{
    QList<DayCount> result;
    QVariantList values;
    QSqlQuery query(m_db);
    if (!query.prepare(QStringLiteral("select hday, hproduct, hcount from %1").arg(kDayTable)
            + dayWhere(filter, &values) + QStringLiteral(" order by hday, hproduct")))
        return result;
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return result;
    while (query.next())
        result.append(
            DayCount {dayFromKey(query.value(0).toInt()), query.value(1).toString(), query.value(2).toLongLong()});
    return result;
}
