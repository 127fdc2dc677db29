#pragma once

// Shared set-up of the custom-link page tests: a private application folder with its configuration
// file, the kit object, recorded message boxes and a real SQLite file on the default connection.

#include "config/ConfigValues.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "kit/MessageBoxes.h"

#include <QFile>
#include <QList>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class ZiPageFixture
{
public:
    ZiPageFixture()
    {
        AppPaths::setAppFolderForTests(m_dir.path());
        QFile config(m_dir.filePath(QStringLiteral("tarvon.xdv")));
        if (config.open(QIODevice::WriteOnly))
            config.write("[main]\nzi_jianlou=0\n");
        ConfigDefaults::reset();
        if (!G_COMMON)
            new CommonKor;
        MessageBoxes::setTestMode(true);
        MessageBoxes::clearShown();
        MessageBoxes::setObserver({});
        AppShutdown::resetForTests();
        ExternalLinks::setOpenerForTests([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }

    ~ZiPageFixture()
    {
        ExternalLinks::setOpenerForTests({});
        MessageBoxes::setObserver({});
        AppShutdown::resetForTests();
        closeDatabase();
    }

    // Links handed to the system browser.
    QList<QUrl> opened() const { return m_opened; }

    QVariant configValue(const QString& key) const
    {
        QSettings settings(path(QStringLiteral("tarvon.xdv")), QSettings::IniFormat);
        return settings.value(key);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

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

    static QStringList messageTexts()
    {
        QStringList texts;
        for (const MessageBoxes::Request& request : MessageBoxes::shown())
            texts.append(request.text);
        return texts;
    }

    static QString wrapped(const QString& text, int size = 5)
    {
        return QStringLiteral("<font color='red' size=%1><B>%2</B></font>").arg(QString::number(size), text);
    }

private:
    QTemporaryDir m_dir;
    QList<QUrl> m_opened;
};
