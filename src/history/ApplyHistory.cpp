#include "history/ApplyHistory.h"

#include "accounts/LoginState.h"
#include "browser/WebBrowserClick.h"
#include "history/ApplyHistoryWriter.h"
#include "kit/SqliteFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

namespace {

const QString kTable = QStringLiteral("tbApplyLog");
const QString kDayTable = QStringLiteral("tbApplyDay");
const QString kFileName = QStringLiteral("history.db");
const QString kConnection = QStringLiteral("korvel_history");
// The tab's model keeps its statement open while rows are left to fetch, and with it the snapshot
// it began with: it has a connection of its own, so counts and new records are seen elsewhere.
const QString kModelConnection = QStringLiteral("korvel_history_model");
const QString kColumns = QStringLiteral("htime, haccount, htab, htitle, hcaption, hstate, hproduct, hpass, hurl, hid");
const QString kInsertColumns = QStringLiteral("htime, haccount, htab, hurl, htitle, hcaption, hstate, hproduct, hpass");

QString g_openPath;

// The local calendar day of a record's time (milliseconds), as SQLite computes it in the triggers.
QString dayExpression(const QString& time)
{
    return QStringLiteral("cast(strftime('%Y%m%d', %1 / 1000, 'unixepoch', 'localtime') as integer)").arg(time);
}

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

bool exec(QSqlQuery& query, const QString& statement, const char* what)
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
    if (!filter.productState.isEmpty()) {
        where += QStringLiteral(" and hproduct = ?");
        *values << filter.productState;
    }
    return where;
}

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
// removal is copied again: a record already here (same id, same content) is not copied twice.
bool moveFromLinksFile(const QSqlDatabase& history)
{
    QSqlDatabase links = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    if (!links.isOpen() || !links.tables().contains(kTable))
        return true;
    QSqlQuery query(history);
    query.prepare(QStringLiteral("attach database ? as links"));
    query.addBindValue(links.databaseName());
    if (!query.exec()) {
        qDebug() << "apply_log_move_fail" << query.lastError().text();
        return false;
    }
    const QString copyColumns = QStringLiteral("l.htime, l.haccount, l.htab, l.hurl, l.htitle, l.hcaption, l.hstate, "
                                               "l.hproduct, l.hpass");
    const QString same = QStringLiteral("m.hid = l.hid and m.htime = l.htime and m.hurl is l.hurl and m.hpass is "
                                        "l.hpass and m.haccount is l.haccount and m.htitle is l.htitle");
    bool ok = exec(query, QStringLiteral("begin immediate"), "apply_log_move_fail");
    ok = ok
        && exec(query,
            QStringLiteral("insert into main.%1 (hid, %2) select l.hid, %3 from links.%1 l where not exists "
                           "(select 1 from main.%1 m where m.hid = l.hid)")
                .arg(kTable, kInsertColumns, copyColumns),
            "apply_log_move_fail");
    // Ids taken meanwhile by other records: those records get new ids.
    ok = ok
        && exec(query,
            QStringLiteral("insert into main.%1 (%2) select %3 from links.%1 l where not exists "
                           "(select 1 from main.%1 m where %4)")
                .arg(kTable, kInsertColumns, copyColumns, same),
            "apply_log_move_fail");
    ok = ok && exec(query, QStringLiteral("commit"), "apply_log_move_fail");
    if (!ok)
        query.exec(QStringLiteral("rollback"));
    query.exec(QStringLiteral("detach database links"));
    if (!ok)
        return false;

    QSqlQuery drop(links);
    if (!exec(drop, QStringLiteral("drop table %1").arg(kTable), "apply_log_move_drop_fail"))
        return true; // copied; the next start finds the copies and removes the table then
    qDebug() << "apply_log_moved" << links.databaseName();
    // The freed pages would stay in the links file, which is read whole at every start.
    drop.exec(QStringLiteral("vacuum"));
    return true;
}

} // namespace

QString ApplyHistoryStore::tableName()
{
    return kTable;
}

QString ApplyHistoryStore::fileName()
{
    return kFileName;
}

QString ApplyHistoryStore::connectionName()
{
    return kConnection;
}

ApplyHistoryStore::ApplyHistoryStore(const QString& connection)
    : m_connection(connection)
{ }

QSqlDatabase ApplyHistoryStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool ApplyHistoryStore::prepare() const
{
    const QString links = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).databaseName();
    if (links.isEmpty())
        return false;
    const QString path = QFileInfo(links).absolutePath() + QLatin1Char('/') + kFileName;
    if (path == g_openPath && database().isOpen())
        return true;
    return openFile(path);
}

QString ApplyHistoryStore::openFilePath()
{
    return g_openPath;
}

void ApplyHistoryStore::close()
{
    ApplyHistoryWriter::instance()->flush();
    ApplyHistoryWriter::instance()->setFile(QString());
    g_openPath.clear();
    for (const QString& name : {kModelConnection, kConnection}) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

bool ApplyHistoryStore::openFile(const QString& path)
{
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    SqliteFile::keepPrivate(path);
    db.setDatabaseName(path);
    if (!db.open()) {
        qDebug() << "apply_log_open_fail" << path << db.lastError().text();
        return false;
    }
    // The records are not read here: a year of them must not slow the start.
    QString detail;
    const SqliteFile::Trouble trouble = SqliteFile::check(db, false, &detail);
    if (trouble == SqliteFile::Trouble::Damaged) {
        db.close();
        const QString aside = SqliteFile::setAside(path);
        qDebug() << "apply_log_damaged" << path << aside << detail;
        SqliteFile::keepPrivate(path);
        if (aside.isEmpty() || !db.open())
            return false;
    } else if (trouble != SqliteFile::Trouble::None) {
        qDebug() << "apply_log_unusable" << path << detail;
        db.close();
        return false;
    }
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("pragma journal_mode = wal"));
    pragma.exec(QStringLiteral("pragma synchronous = normal"));
    if (!ApplyHistoryStore().createSchema()) {
        db.close();
        return false;
    }
    SqliteFile::keepPrivate(path);
    moveFromLinksFile(db);
    QSqlDatabase model = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kModelConnection);
    model.setDatabaseName(path);
    model.open();
    g_openPath = path;
    ApplyHistoryWriter::instance()->setFile(path);
    return true;
}

bool ApplyHistoryStore::createSchema() const
{
    QSqlQuery query(database());
    bool ok = exec(query,
        QStringLiteral("create table if not exists %1 (hid integer primary key autoincrement, "
                       "htime integer not null, haccount vchar, htab vchar, hurl vchar, "
                       "htitle vchar, hcaption vchar, hstate vchar, hproduct vchar, hpass integer)")
            .arg(kTable),
        "apply_log_create_fail");
    ok = ok
        && exec(query, QStringLiteral("create index if not exists %1_time on %1 (htime)").arg(kTable),
            "apply_log_create_fail");
    ok = ok
        && exec(query,
            QStringLiteral("create table if not exists %1 (hday integer not null, hproduct vchar not null, "
                           "hcount integer not null, primary key (hday, hproduct)) without rowid")
                .arg(kDayTable),
            "apply_log_create_fail");
    ok = ok
        && exec(query,
            QStringLiteral("create trigger if not exists %1_count_add after insert on %1 begin "
                           "insert into %2 (hday, hproduct, hcount) values (%3, coalesce(new.hproduct, ''), 1) "
                           "on conflict (hday, hproduct) do update set hcount = hcount + 1; end")
                .arg(kTable, kDayTable, dayExpression(QStringLiteral("new.htime"))),
            "apply_log_create_fail");
    ok = ok
        && exec(query,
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
    QSqlQuery query(database());
    if (!query.prepare(
            QStringLiteral("insert into %1 (%2) values (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kTable, kInsertColumns))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    bindInsert(query, record);
    return run(query, error);
}

bool ApplyHistoryStore::addAll(QList<ApplyRecord>& records, QString* error) const
{
    QSqlDatabase db = database();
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
    if (error)
        *error = query.lastError().type() != QSqlError::NoError ? query.lastError().text() : db.lastError().text();
    query.finish();
    db.rollback();
    return false;
}

int ApplyHistoryStore::removeOlderThan(int days, const QDateTime& now, int limit) const
{
    QSqlQuery query(database());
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
    return query.numRowsAffected();
}

QString ApplyHistoryStore::defaultOrder()
{
    return QStringLiteral("htime desc, hid desc");
}

QSqlQuery ApplyHistoryStore::select(const ApplyFilter& filter, const QString& orderBy, bool forwardOnly) const
{
    QString sql = QStringLiteral("select %1 from %2 where 1 = 1").arg(kColumns, kTable);
    if (filter.day.isValid())
        sql += QStringLiteral(" and htime >= ? and htime < ?");
    if (!filter.productState.isEmpty())
        sql += QStringLiteral(" and hproduct = ?");
    sql += QStringLiteral(" order by ") + (orderBy.isEmpty() ? defaultOrder() : orderBy);
    QSqlQuery query(
        forwardOnly || m_connection != kConnection ? database() : QSqlDatabase::database(kModelConnection, false));
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql)) {
        qDebug() << "apply_log_select_fail" << query.lastError().text();
        return query;
    }
    if (filter.day.isValid()) {
        query.addBindValue(dayStartMs(filter.day));
        query.addBindValue(dayStartMs(filter.day.addDays(1)));
    }
    if (!filter.productState.isEmpty())
        query.addBindValue(filter.productState);
    if (!query.exec())
        qDebug() << "apply_log_select_fail" << query.lastError().text();
    return query;
}

namespace {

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

QList<ApplyRecord> ApplyHistoryStore::load(const QDate& day, const QString& productState) const
{
    ApplyHistoryWriter::instance()->flush();
    QList<ApplyRecord> records;
    QSqlQuery query = select(ApplyFilter {day, productState}, QString(), true);
    while (query.isActive() && query.next())
        records.append(recordFrom(query));
    return records;
}

QList<QDate> ApplyHistoryStore::days() const
{
    QList<QDate> result;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("select distinct hday from %1 order by hday desc").arg(kDayTable)))
        return result;
    while (query.next())
        result.append(dayFromKey(query.value(0).toInt()));
    return result;
}

QStringList ApplyHistoryStore::productStates() const
{
    QStringList result;
    QSqlQuery query(database());
    if (!query.exec(
            QStringLiteral("select distinct hproduct from %1 where hproduct <> '' order by hproduct").arg(kDayTable)))
        return result;
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

qint64 ApplyHistoryStore::count(const ApplyFilter& filter) const
{
    QVariantList values;
    QSqlQuery query(database());
    if (!query.prepare(
            QStringLiteral("select coalesce(sum(hcount), 0) from %1").arg(kDayTable) + dayWhere(filter, &values)))
        return 0;
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

QList<ApplyHistoryStore::DayCount> ApplyHistoryStore::dayCounts(const ApplyFilter& filter) const
{
    QList<DayCount> result;
    QVariantList values;
    QSqlQuery query(database());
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

namespace {
quint64 g_recorderSerial = 0;
}

ApplyHistoryRecorder::ApplyHistoryRecorder(const QString& tab, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
    , m_serial(++g_recorderSerial)
{
    connect(ApplyHistoryWriter::instance(), &ApplyHistoryWriter::failed, this, &ApplyHistoryRecorder::lost);
}

void ApplyHistoryRecorder::beginRun()
{
    ++m_run;
    m_lostInRun = 0;
}

QString ApplyHistoryRecorder::lostMessage()
{
    return QStringLiteral("申请记录无法写入数据文件（磁盘已满或文件只读），抢购照常进行，本次的记录不会保存。");
}

void ApplyHistoryRecorder::record(ApplyRecord record)
{
    if (!record.time.isValid())
        record.time = QDateTime::currentDateTime();
    record.tab = m_tab;
    if (record.account.isEmpty())
        record.account = G_LOGIN_ACCOUNT;
    if (record.account.isEmpty() && !G_LOGIN_BROWSERS.isEmpty() && G_LOGIN_BROWSERS.first())
        record.account = G_LOGIN_BROWSERS.first()->account();
    ApplyHistoryWriter::instance()->add(record, (m_serial << 32) | m_run);
}

bool ApplyHistoryRecorder::flush()
{
    return ApplyHistoryWriter::instance()->flush();
}

void ApplyHistoryRecorder::lost(const QList<quint64>& tags, const QString& error)
{
    const quint64 mine = (m_serial << 32) | m_run;
    const int count = int(std::count(tags.begin(), tags.end(), mine));
    if (count == 0)
        return;
    // The run goes on: the records are lost, said once per run.
    if (m_lostInRun == 0) {
        qDebug() << "apply_log_write_fail" << error;
        emit recordLost(lostMessage());
    }
    m_lostInRun += count;
}
