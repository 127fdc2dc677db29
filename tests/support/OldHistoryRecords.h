#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QtGlobal>

// The old layout of the run history: the records in the links file (table tbApplyLog), as older
// versions of the program kept them. Records firstId .. firstId + count - 1, in one transaction.
inline bool addOldRecords(const QSqlDatabase& db, int count, int firstId)
{
    // One time base for every call, so a copy made by one call equals the original of another.
    static const qint64 base = QDateTime::currentDateTime().addDays(-3).toMSecsSinceEpoch();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "create table if not exists tbApplyLog (hid integer primary key autoincrement, htime integer not null, "
            "haccount vchar, htab vchar, hurl vchar, htitle vchar, hcaption vchar, hstate vchar, hproduct vchar, "
            "hpass integer)")))
        return false;
    QSqlDatabase(db).transaction();
    if (!query.prepare(QStringLiteral("insert into tbApplyLog (hid, htime, haccount, htab, hurl, htitle, "
                                      "hcaption, hstate, hproduct, hpass) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return false;
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        query.addBindValue(id);
        query.addBindValue(base + id * 1000);
        query.addBindValue(QStringLiteral("demo"));
        query.addBindValue(QStringLiteral("枚举抢购"));
        query.addBindValue(QStringLiteral("http://127.0.0.1/item/%1.html").arg(id));
        query.addBindValue(QStringLiteral("old %1").arg(id));
        query.addBindValue(QStringLiteral("我要抢购"));
        query.addBindValue(QStringLiteral("正在抢购(第1次)"));
        query.addBindValue(id % 3 == 0 ? QStringLiteral("已抢购") : QStringLiteral("还有机会"));
        query.addBindValue(1);
        if (!query.exec()) {
            qWarning("old record: %s", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return QSqlDatabase(db).commit();
}
