#pragma once

// Shared set-up of the custom-link page tests: the grab pages' environment (private application folder
// with its configuration file, the kit object, recorded message boxes and links) plus a real SQLite
// file on the default connection.

#include "DemoSite.h"
#include "grab/EnumPageFixture.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

class ZiPageFixture : public EnumPageFixture
{
public:
    ~ZiPageFixture() { closeDatabase(); }

    // The program set to work against the demo site as `account`, its data (browser profiles) in
    // `dataFolder`: a folder per case outside the fixture's, as the engine writes into a profile
    // folder for a while after it went. False when the folder cannot be made.
    static bool useSite(
        const DemoSite& site, const QString& dataFolder, const QString& account, const QString& password)
    {
        if (!QDir().mkpath(dataFolder))
            return false;
        AppPaths::setAppDataBaseForTests(dataFolder);
        G_ALL_GOODS_URL = site.listUrl();
        G_LOGIN_URL = site.loginUrl();
        G_WAIT_SEC = 0;
        G_LOGIN_USER = account;
        G_LOGIN_PASSWD = password;
        return true;
    }

    // Opens (creating when new) the links file on the default connection, with the program's table.
    bool openDatabase(bool readOnly = false)
    {
        closeDatabase();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(path(QStringLiteral("links.db")));
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return false;
        if (!readOnly)
            QSqlQuery(QStringLiteral("create table tbProduct(mid integer primary key autoincrement,murl vchar)"));
        return true;
    }

    void closeDatabase()
    {
        if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
            return;
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }

    // The stored links in record order, read with a connection of their own.
    QStringList storedLinks() const
    {
        QStringList links;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("zi_check"));
            db.setDatabaseName(path(QStringLiteral("links.db")));
            if (db.open()) {
                QSqlQuery query(QStringLiteral("select murl from tbProduct order by mid"), db);
                while (query.next())
                    links.append(query.value(0).toString());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("zi_check"));
        return links;
    }

    static QString wrapped(const QString& text, int size = 5)
    {
        return QStringLiteral("<font color='red' size=%1><B>%2</B></font>").arg(QString::number(size), text);
    }
};
