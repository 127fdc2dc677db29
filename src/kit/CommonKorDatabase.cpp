#include "kit/CommonKor.h"

#include "kit/AppPaths.h"
#include "kit/SqliteFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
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

} // namespace

bool CommonKor::openAt(const QString& filePath)
{
    QSqlDatabase db = defaultDatabase();
    db.close();
    const bool existed = QFileInfo::exists(filePath);
    // Made owner-only before SQLite sees it; a file that cannot be made fails to open below.
    SqliteFile::keepPrivate(filePath);
    db.setDatabaseName(filePath);
    if (!db.open()) {
        qDebug().noquote() << QStringLiteral("%1数据库文件建立失败").arg(filePath);
        if (existed) {
            // A file that is there but cannot be opened stays where it is, and no other file is used.
            m_databaseTrouble = SqliteFile::openTrouble(filePath, db.lastError());
            m_troubleFile = filePath;
        }
        return false;
    }
    // The links file is small (the history has a file of its own), so the whole check is cheap.
    // Records of an older version wait in it until the history takes them, at this start and behind
    // a progress window that a whole check of a year of them would hold back: then only the links
    // are checked now, and the records are read (and so checked) by that move.
    QString detail;
    const QStringList tables = db.tables();
    const bool holdsOldRecords = tables.contains(QStringLiteral("tbApplyLog"));
    const SqliteFile::Trouble trouble = !holdsOldRecords ? SqliteFile::check(db, true, &detail)
        : tables.contains(kProductTable)                 ? SqliteFile::check(db, true, &detail, kProductTable)
                                                         : SqliteFile::check(db, false, &detail);
    if (trouble == SqliteFile::Trouble::None)
        return true;
    db.close();
    if (trouble != SqliteFile::Trouble::Damaged) {
        qDebug().noquote() << QStringLiteral("%1数据库文件无法读取").arg(filePath) << detail;
        m_databaseTrouble = trouble;
        m_troubleFile = filePath;
        return false;
    }

    const QString aside = SqliteFile::setAside(filePath);
    if (aside.isEmpty()) {
        qDebug().noquote() << QStringLiteral("%1数据库文件已损坏，无法另存").arg(filePath) << detail;
        m_databaseTrouble = SqliteFile::Trouble::Unreadable;
        m_troubleFile = filePath;
        return false;
    }
    qDebug().noquote() << QStringLiteral("%1数据库文件已损坏，已另存为%2").arg(filePath, aside) << detail;
    SqliteFile::keepPrivate(filePath);
    if (!db.open() || SqliteFile::check(db, true, nullptr) != SqliteFile::Trouble::None) {
        qDebug().noquote() << QStringLiteral("%1数据库文件建立失败").arg(filePath);
        db.close();
        return false;
    }
    m_damagedDatabase = aside;
    return true;
}

bool CommonKor::initDatabase()
{
    m_damagedDatabase.clear();
    m_databaseTrouble = SqliteFile::Trouble::None;
    m_troubleFile.clear();
    const QString dataBase = AppPaths::appDataBase();
    defaultDatabase();
    if (!openDatabaseInDataFolder(dataBase)) {
        // The links are in a file that cannot be used now: an empty list from elsewhere would hide them.
        if (m_databaseTrouble != SqliteFile::Trouble::None || !openDatabaseInDirectory(AppPaths::appFolder()))
            return false;
    }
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
        // One level only: a missing parent is not created. Only the user may look inside.
        if (SqliteFile::keepFolderPrivate(folder))
            qDebug().noquote() << QStringLiteral("%1文件夹创建成功").arg(folder);
        else
            qDebug().noquote() << QStringLiteral("%1文件夹创建失败").arg(folder);
    } else {
        SqliteFile::keepFolderPrivate(folder);
    }
    return openAt(filePath);
}

bool CommonKor::openDatabaseInDirectory(const QString& directory)
{
    return openAt(directory + QLatin1Char('/') + kDatabaseFileName);
}
