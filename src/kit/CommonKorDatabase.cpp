#include "kit/CommonKor.h"

#include "kit/AppPaths.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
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

// Empty when SQLite can read the open file as a database; otherwise what it reported.
// Opening never reads the file, so random bytes or a cut-off file only show up here.
QString damageOf(const QSqlDatabase& db)
{
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return check.lastError().text();
    QStringList problems;
    while (check.next())
        problems << check.value(0).toString();
    if (problems == QStringList {QStringLiteral("ok")})
        return QString();
    return problems.isEmpty() ? QStringLiteral("no answer") : problems.join(QLatin1String("; "));
}

// Moves a damaged file (and any journal SQLite would replay into its successor) to a dated name
// beside it. The new name, or empty when it could not be moved.
QString setAside(const QString& filePath)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = filePath + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = filePath + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(filePath, aside))
        return QString();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = filePath + QLatin1String(suffix);
        if (QFile::exists(companion))
            QFile::rename(companion, aside + QLatin1String(suffix));
    }
    return aside;
}

} // namespace

bool CommonKor::openAt(const QString& filePath)
{
    QSqlDatabase db = defaultDatabase();
    db.close();
    db.setDatabaseName(filePath);
    if (!db.open()) {
        qDebug().noquote() << QStringLiteral("%1数据库文件建立失败").arg(filePath);
        return false;
    }
    const QString damage = damageOf(db);
    if (damage.isEmpty())
        return true;

    db.close();
    const QString aside = setAside(filePath);
    if (aside.isEmpty()) {
        qDebug().noquote() << QStringLiteral("%1数据库文件已损坏，无法另存").arg(filePath) << damage;
        return false;
    }
    qDebug().noquote() << QStringLiteral("%1数据库文件已损坏，已另存为%2").arg(filePath, aside) << damage;
    if (!db.open() || !damageOf(db).isEmpty()) {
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
