#pragma once

#include <QList>
#include <QString>

// The stored custom links: one record (mid, murl) per link in the given table of the default
// database connection. Every statement binds its values; failures come back as false or -1.
class ZiLinkStore
{
public:
    struct Record
    {
        qint64 mid = -1;
        QString murl;
    };

    explicit ZiLinkStore(const QString& tableName);

    // Every record in the order stored (links as stored, untrimmed).
    QList<Record> loadAll() const;
    // The new record's id, or -1 when it could not be stored.
    qint64 insert(const QString& link) const;
    bool update(qint64 mid, const QString& link) const;
    bool remove(qint64 mid) const;
    bool removeAll() const;

private:
    QString m_tableName;
};
