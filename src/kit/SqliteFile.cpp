/*
 * Sorts SQLite failures into a few kinds of trouble, moves a database file out of the way and
 * keeps it private to its owner. Both check and openTrouble pass driver errors through troubleOf,
 * but only check can report damage; openTrouble turns that answer into Unreadable. The functions
 * share no state beyond the constants here, and setAside and keepPrivate cover the same companion
 * files. They work on paths, except check, which needs a connection that is already open.
 */
#include "kit/SqliteFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// SQLite's primary result codes, as the Qt driver reports them in nativeErrorCode().
constexpr int kPerm = 3;
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kReadOnly = 8;
constexpr int kCorrupt = 11;
constexpr int kAuth = 23;
constexpr int kNotADb = 26;

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// SQLite names these by appending to the full database file name, extension included. keepPrivate
// reads the entries by index, so a new suffix must be added there too.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

} // namespace

namespace SqliteFile {

Trouble troubleOf(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError)
        return Trouble::None;
    bool numeric = false;
    // The low byte of an extended result code is its primary code: 261 & 0xff gives 5, which is
    // kBusy. Text that is no number sets numeric to false and ends as Unreadable.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric)
        return Trouble::Unreadable;
    switch (code) {
    case kCorrupt:
    case kNotADb:
        return Trouble::Damaged;
    case kBusy:
    case kLocked:
        return Trouble::Busy;
    case kPerm:
    case kReadOnly:
    case kAuth:
        return Trouble::NoAccess;
    default:
        return Trouble::Unreadable;
    }
}

Trouble check(const QSqlDatabase& db, bool full, QString* detail, const QString& table)
{
    QSqlQuery query(db);
    QString statement = QStringLiteral("select count(*) from sqlite_master");
    // The table name goes in as a quoted identifier, so quotes inside it are doubled: a"b becomes
    // "a""b".
    if (full && table.isEmpty())
        statement = QStringLiteral("PRAGMA quick_check");
    else if (full)
        statement = QStringLiteral("PRAGMA quick_check(\"%1\")")
                        .arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
    if (!query.exec(statement)) {
        if (detail)
            *detail = query.lastError().text();
        return troubleOf(query.lastError());
    }
    if (!full)
        return query.next() ? Trouble::None : Trouble::Unreadable;
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    // A step that failed half-way (locked, I/O) ends the rows early: that is no proof of damage.
    if (query.lastError().type() != QSqlError::NoError) {
        if (detail)
            *detail = query.lastError().text();
        return troubleOf(query.lastError());
    }
    // A sound database answers with exactly one row, "ok"; any other rows describe problems. No
    // rows at all prove nothing, so that counts as Unreadable rather than Damaged.
    if (rows == QStringList {QStringLiteral("ok")})
        return Trouble::None;
    if (detail)
        *detail = rows.isEmpty() ? QStringLiteral("no answer") : rows.join(QLatin1String("; "));
    return rows.isEmpty() ? Trouble::Unreadable : Trouble::Damaged;
}

Trouble openTrouble(const QString& filePath, const QSqlError& error)
{
    const QFileInfo info(filePath);
    // A missing file skips this test and is judged by the error alone.
    if (info.isFile() && (!info.isReadable() || !info.isWritable()))
        return Trouble::NoAccess;
    const Trouble trouble = troubleOf(error);
    // Opening reads nothing; a refusal to open is never taken as damage.
    return trouble == Trouble::Damaged || trouble == Trouble::None ? Trouble::Unreadable : trouble;
}

QString setAside(const QString& filePath)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = filePath + QStringLiteral(".damaged-") + stamp;
    // A second move within the same second gets "-2", the next "-3", so an earlier copy keeps its
    // name.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = filePath + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // The main file goes first: if it cannot be moved, its companions stay beside it.
    if (!QFile::rename(filePath, aside))
        return QString();
    for (const char* suffix : kCompanions) {
        // The suffix goes after the new name, so x.db-wal still matches the moved x.db.
        const QString companion = filePath + QLatin1String(suffix);
        if (QFile::exists(companion))
            QFile::rename(companion, aside + QLatin1String(suffix));
    }
    return aside;
}

bool keepPrivate(const QString& filePath)
{
    if (!QFileInfo::exists(filePath)) {
        // Made here rather than by SQLite, so it never exists with looser modes.
        QFile file(filePath);
        // NewOnly makes the open fail if the file has appeared since the test above, instead of
        // truncating it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
            return false;
        file.close();
    }
    bool ok = true;
    for (const QString& path : {filePath, filePath + QLatin1String(kCompanions[0]),
             filePath + QLatin1String(kCompanions[1]), filePath + QLatin1String(kCompanions[2])}) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            continue;
        // Only group and other bits count here; a file without them is left as it is, even if it
        // is read-only.
        if (!(QFile::permissions(path) & kOthers))
            continue;
        if (!QFile::setPermissions(path, kOwnerFile)) {
            qDebug() << "database_loose_modes" << path;
            // The loop goes on, so one failure does not leave the remaining files loose.
            ok = false;
        }
    }
    return ok;
}

bool keepFolderPrivate(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QDir().mkdir(folder, kOwnerFolder);
    if (!info.isDir())
        return false;
    if (!(QFile::permissions(folder) & kOthers))
        return true;
    if (QFile::setPermissions(folder, kOwnerFolder))
        return true;
    qDebug() << "database_folder_loose_modes" << folder;
    return false;
}

} // namespace SqliteFile
