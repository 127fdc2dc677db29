#include "history/ApplyHistory.h"

#include "accounts/LoginState.h"
#include "browser/WebBrowserClick.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kTable = QStringLiteral("tbApplyLog");

bool run(QSqlQuery& query, QString* error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

qint64 dayStartMs(const QDate& day)
{
    return day.startOfDay().toMSecsSinceEpoch();
}

ApplyRecord recordFrom(const QSqlQuery& query)
{
    ApplyRecord record;
    record.id = query.value(0).toLongLong();
    record.time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong());
    record.account = query.value(2).toString();
    record.tab = query.value(3).toString();
    record.link = query.value(4).toString();
    record.title = query.value(5).toString();
    record.caption = query.value(6).toString();
    record.applyState = query.value(7).toString();
    record.productState = query.value(8).toString();
    record.pass = query.value(9).toInt();
    return record;
}

} // namespace

QString ApplyHistoryStore::tableName()
{
    return kTable;
}

bool ApplyHistoryStore::prepare() const
{
    QSqlQuery query;
    const bool made = query.exec(QStringLiteral("create table if not exists %1 (hid integer primary key autoincrement, "
                                                "htime integer not null, haccount vchar, htab vchar, hurl vchar, "
                                                "htitle vchar, hcaption vchar, hstate vchar, hproduct vchar, "
                                                "hpass integer)")
                                     .arg(kTable));
    if (!made) {
        qDebug() << "apply_log_create_fail" << query.lastError().text();
        return false;
    }
    query.exec(QStringLiteral("create index if not exists %1_time on %1 (htime)").arg(kTable));
    return true;
}

bool ApplyHistoryStore::add(const ApplyRecord& record, QString* error) const
{
    QSqlQuery query;
    if (!query.prepare(
            QStringLiteral("insert into %1 (htime, haccount, htab, hurl, htitle, hcaption, hstate, hproduct, "
                           "hpass) values (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(kTable))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    query.addBindValue(record.time.toMSecsSinceEpoch());
    query.addBindValue(record.account);
    query.addBindValue(record.tab);
    query.addBindValue(record.link);
    query.addBindValue(record.title);
    query.addBindValue(record.caption);
    query.addBindValue(record.applyState);
    query.addBindValue(record.productState);
    query.addBindValue(record.pass);
    return run(query, error);
}

int ApplyHistoryStore::removeOlderThan(int days, const QDateTime& now) const
{
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("delete from %1 where htime < ?").arg(kTable)))
        return -1;
    query.addBindValue(now.addDays(-qMax(0, days)).toMSecsSinceEpoch());
    QString error;
    if (!run(query, &error)) {
        qDebug() << "apply_log_prune_fail" << error;
        return -1;
    }
    return query.numRowsAffected();
}

QList<ApplyRecord> ApplyHistoryStore::load(const QDate& day, const QString& productState) const
{
    QString sql = QStringLiteral("select hid, htime, haccount, htab, hurl, htitle, hcaption, hstate, hproduct, hpass "
                                 "from %1 where 1 = 1")
                      .arg(kTable);
    if (day.isValid())
        sql += QStringLiteral(" and htime >= ? and htime < ?");
    if (!productState.isEmpty())
        sql += QStringLiteral(" and hproduct = ?");
    sql += QStringLiteral(" order by htime desc, hid desc");
    QList<ApplyRecord> records;
    QSqlQuery query;
    if (!query.prepare(sql))
        return records;
    if (day.isValid()) {
        query.addBindValue(dayStartMs(day));
        query.addBindValue(dayStartMs(day.addDays(1)));
    }
    if (!productState.isEmpty())
        query.addBindValue(productState);
    if (!run(query, nullptr))
        return records;
    while (query.next())
        records.append(recordFrom(query));
    return records;
}

QList<QDate> ApplyHistoryStore::days() const
{
    QList<QDate> result;
    QSqlQuery query;
    if (!query.exec(QStringLiteral("select htime from %1 order by htime desc").arg(kTable)))
        return result;
    while (query.next()) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong()).date();
        if (result.isEmpty() || result.last() != day)
            result.append(day);
    }
    return result;
}

QStringList ApplyHistoryStore::productStates() const
{
    QStringList result;
    QSqlQuery query;
    if (!query.exec(
            QStringLiteral("select distinct hproduct from %1 where hproduct <> '' order by hproduct").arg(kTable)))
        return result;
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

ApplyHistoryRecorder::ApplyHistoryRecorder(const QString& tab, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
{ }

void ApplyHistoryRecorder::beginRun()
{
    m_lostInRun = 0;
}

QString ApplyHistoryRecorder::lostMessage()
{
    return QStringLiteral("申请记录无法写入数据文件（磁盘已满或文件只读），抢购照常进行，本次的记录不会保存。");
}

bool ApplyHistoryRecorder::record(ApplyRecord record)
{
    if (!record.time.isValid())
        record.time = QDateTime::currentDateTime();
    record.tab = m_tab;
    if (record.account.isEmpty() && !G_LOGIN_BROWSERS.isEmpty() && G_LOGIN_BROWSERS.first())
        record.account = G_LOGIN_BROWSERS.first()->account();
    QString error;
    if (ApplyHistoryStore().add(record, &error)) {
        emit recorded(record);
        return true;
    }
    // The run goes on: the record is lost, said once per run.
    if (m_lostInRun++ == 0) {
        qDebug() << "apply_log_write_fail" << error;
        emit recordLost(lostMessage());
    }
    return false;
}
