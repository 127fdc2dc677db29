/*
 * Reads and changes the link table through short-lived queries on the default connection. The two
 * helpers prepare and execute a statement and log a failure under the caller's tag, and the
 * methods turn that into their own failure value.
 */
#include "run/ZiLinkStore.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool prepare(QSqlQuery& query, const QString& statement, const char* what)
{
    if (query.prepare(statement))
        return true;
    qDebug() << what << query.lastError().text();
    return false;
}

bool run(QSqlQuery& query, const char* what)
{
    if (query.exec())
        return true;
    qDebug() << what << query.lastError().text();
    return false;
}

} // namespace

ZiLinkStore::ZiLinkStore(const QString& tableName) : m_tableName(tableName) {}

QList<ZiLinkStore::Record> ZiLinkStore::loadAll() const
{
    QList<Record> records;
    QSqlQuery query;
    // The table name is put into the text because SQL placeholders stand for values, not
    // identifiers. A failure gives the same empty list as an empty table; only the log tells them
    // apart.
    if (!prepare(query, QStringLiteral("select mid, murl from %1 order by mid").arg(m_tableName), "zi_link_load_fail")
        || !run(query, "zi_link_load_fail"))
        return records;
    while (query.next())
        records.append(Record{query.value(0).toLongLong(), query.value(1).toString()});
    return records;
}

qint64 ZiLinkStore::insert(const QString& link) const
{
    QSqlQuery query;
    if (!prepare(query, QStringLiteral("insert into %1 (murl) values (?)").arg(m_tableName), "zi_link_insert_fail"))
        return -1;
    query.addBindValue(link);
    if (!run(query, "zi_link_insert_fail"))
        return -1;
    const QVariant id = query.lastInsertId();
    // An id the driver cannot report also comes back as -1.
    return id.isValid() ? id.toLongLong() : -1;
}

bool ZiLinkStore::update(qint64 mid, const QString& link) const
{
    QSqlQuery query;
    if (!prepare(query, QStringLiteral("update %1 set murl = ? where mid = ?").arg(m_tableName), "zi_link_update_fail"))
        return false;
    // The placeholders are filled by position, so the link must be bound before the id.
    query.addBindValue(link);
    query.addBindValue(mid);
    // An id that matches no row runs without an error but changes nothing, so the row count is
    // what makes it false.
    return run(query, "zi_link_update_fail") && query.numRowsAffected() == 1;
}

bool ZiLinkStore::remove(qint64 mid) const
{
    QSqlQuery query;
    if (!prepare(query, QStringLiteral("delete from %1 where mid = ?").arg(m_tableName), "zi_link_delete_fail"))
        return false;
    query.addBindValue(mid);
    // Unlike update(), this is true even when no row had the id.
    return run(query, "zi_link_delete_fail");
}

bool ZiLinkStore::removeAll() const
{
    QSqlQuery query;
    if (!prepare(query, QStringLiteral("delete from %1").arg(m_tableName), "zi_link_clear_fail"))
        return false;
    return run(query, "zi_link_clear_fail");
}
