#include "kit/CommonKor.h"

#include "kit/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Despite its name an ordinary SQLite file; both locations use it.
const QString kDatabaseFileName = QStringLiteral("mlautarvon.dll");

// Name and columns of the only table (no blank between them, as the create statement has always been).
const QString kProductTable = QStringLiteral("tbProduct");
const QString kProductColumns = QStringLiteral("(mid integer primary key autoincrement,murl vchar)");

// The process-wide handle under the default connection name. A second set-up in the same process
// (tests) reuses the registration instead of adding a duplicate.
QSqlDatabase defaultDatabase()
{
    if (QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
        return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
}

bool openAt(const QString& filePath)
{
    QSqlDatabase db = defaultDatabase();
    db.close();
    db.setDatabaseName(filePath);
    if (db.open())
        return true;
    qDebug().noquote() << QStringLiteral("%1数据库文件建立失败").arg(filePath);
    return false;
}

} // namespace

bool CommonKor::initDatabase()
{
    const QString dataBase = AppPaths::appDataBase();
    defaultDatabase();
    if (!openDatabaseInDataFolder(dataBase) && !openDatabaseInDirectory(AppPaths::appFolder()))
        return false;
    // Runs on every start; once the table exists it fails, which is fine.
    QSqlQuery query;
    query.exec(QStringLiteral("create table %1").arg(kProductTable) + kProductColumns);
    return true;
}

bool CommonKor::openDatabaseInDataFolder(const QString& dataPath)
{
    const QString folder = QDir::toNativeSeparators(dataPath + QStringLiteral("/TarVon"));
    const QString filePath = folder + QDir::separator() + kDatabaseFileName;
    QDir dir(folder);
    if (!dir.exists()) {
        // One level only: a missing parent is not created.
        if (QDir().mkdir(folder))
            qDebug().noquote() << QStringLiteral("%1文件夹创建成功").arg(folder);
        else
            qDebug().noquote() << QStringLiteral("%1文件夹创建失败").arg(folder);
    }
    return openAt(filePath);
}

bool CommonKor::openDatabaseInDirectory(const QString& directory)
{
    return openAt(directory + QLatin1Char('/') + kDatabaseFileName);
}
