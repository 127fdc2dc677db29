/*
 * Keeps logins on disk, where the record file decides: a folder counts as a kept login while its
 * record is there and valid. browserFolder prepares the folder before a login, recordLogin writes
 * the record after it succeeded, and accountToRestore reads the records at the next start. forget
 * deletes the record first and the folder if no browser uses it; removeForgotten can be called
 * again until that has worked. Paths are derived from the account each time, so no state is held
 * in memory.
 */
#include "accounts/LoginProfiles.h"

#include "browser/BrowserProfiles.h"
#include "kit/AppPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kRecordName = QStringLiteral("profile.ini");
const QString kBrowserFolderName = QStringLiteral("web");
// The execute bit is what allows entering a folder on Unix-like systems; without it the files
// inside could not be opened.
constexpr QFileDevice::Permissions kOwnerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString folderName(const QString& account)
{
    // The 64 hex digits of the SHA-256 are cut to 32. The name is valid on disk whatever
    // characters the account has, and a different length here would make readRecord reject the
    // folders already there.
    return QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// Creates `folder` when missing and makes it owner-only; false when it is not a usable folder.
bool makeOwnerOnly(const QString& folder)
{
    const QFileInfo info(folder);
    // A link is refused even when it leads to a folder, as the permissions set below would land on
    // its target.
    if (info.exists() && (!info.isDir() || info.isSymLink()))
        return false;
    if (!info.exists() && !QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, kOwnerOnly) && QFileInfo(folder).isWritable();
}

void removeUnlessInUse(const QString& folder)
{
    if (BrowserProfiles::isInUse(folder + QLatin1Char('/') + kBrowserFolderName))
        return;
    if (!QDir(folder).removeRecursively())
        qDebug() << "profile_remove_failed" << folder;
}

struct Record
{
    QString account;
    QDateTime lastLogin;
};

// Reads the record of one account folder; false (with the reason) when it is not a kept login.
bool readRecord(const QString& folder, Record* record, QString* why)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink()) {
        *why = QStringLiteral("not_a_folder");
        return false;
    }
    if (!info.isReadable() || !info.isExecutable()) {
        *why = QStringLiteral("unreadable");
        return false;
    }
    const QString path = folder + QLatin1Char('/') + kRecordName;
    const QFileInfo recordInfo(path);
    if (!recordInfo.exists()) {
        *why = QStringLiteral("no_record");
        return false;
    }
    if (!recordInfo.isFile() || !recordInfo.isReadable()) {
        *why = QStringLiteral("record_unreadable");
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        *why = QStringLiteral("record_corrupt");
        return false;
    }
    // A missing entry reads as 0, which differs from kVersion 1, so the reason becomes
    // other_version_0.
    const int version = settings.value(QStringLiteral("profile/version")).toInt();
    if (version != LoginProfiles::kVersion) {
        *why = QStringLiteral("other_version_%1").arg(version);
        return false;
    }
    record->account
        = QString::fromUtf8(QByteArray::fromBase64(settings.value(QStringLiteral("profile/account")).toByteArray()));
    record->lastLogin = settings.value(QStringLiteral("profile/lastlogin")).toDateTime();
    // The other functions compute the folder from the account, so a copied or renamed folder would
    // send them elsewhere; it is rejected here.
    if (record->account.isEmpty() || folderName(record->account) != QFileInfo(folder).fileName()) {
        *why = QStringLiteral("record_corrupt");
        return false;
    }
    return true;
}

} // namespace

namespace LoginProfiles {

QString rootFolder()
{
    return AppPaths::appDataBase() + QStringLiteral("/TarVon/profiles");
}

QString accountFolder(const QString& account)
{
    return rootFolder() + QLatin1Char('/') + folderName(account);
}

QString browserFolder(const QString& account)
{
    const QString folder = accountFolder(account);
    const QString browser = folder + QLatin1Char('/') + kBrowserFolderName;
    // Like the database, never creates the per-user data folder itself.
    const QString base = AppPaths::appDataBase();
    // mkdir makes a single level and fails when the base is missing, whereas makeOwnerOnly creates
    // missing parents too.
    const QString tarvon = base + QStringLiteral("/TarVon");
    const bool baseUsable
        = !base.isEmpty() && QFileInfo(base).isDir() && (QFileInfo(tarvon).isDir() || QDir().mkdir(tarvon));
    if (!baseUsable || !makeOwnerOnly(rootFolder()) || !makeOwnerOnly(folder) || !makeOwnerOnly(browser)) {
        qDebug() << "profile_unusable" << folder;
        return QString();
    }
    return browser;
}

bool recordLogin(const QString& account)
{
    const QString folder = accountFolder(account);
    if (!QFileInfo(folder).isDir())
        return true; // the login was kept in memory only, as the profile's start said
    const QString path = folder + QLatin1Char('/') + kRecordName;
    {
        // The inner block closes the settings object before the permissions of its file are
        // changed. sync writes at once, so status() tells of a failed write while it can still be
        // returned.
        QSettings settings(path, QSettings::IniFormat);
        settings.clear();
        settings.setValue(QStringLiteral("profile/version"), kVersion);
        // Base64 keeps an account with any characters as plain ASCII in the ini file; readRecord
        // decodes it.
        settings.setValue(QStringLiteral("profile/account"), QString::fromLatin1(account.toUtf8().toBase64()));
        settings.setValue(QStringLiteral("profile/lastlogin"), QDateTime::currentDateTimeUtc());
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            qDebug() << "profile_record_failed" << folder;
            return false;
        }
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString accountToRestore(const QString& preferred)
{
    const QDir root(rootFolder());
    if (!root.exists())
        return QString();
    QString best;
    QDateTime bestTime;
    const QStringList names = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = root.filePath(name);
        Record record;
        QString why;
        if (!readRecord(folder, &record, &why)) {
            qDebug() << "profile_skip" << why << folder;
            // Ours and of no use; what cannot be read is left alone.
            if (why != QLatin1String("unreadable") && why != QLatin1String("not_a_folder"))
                removeUnlessInUse(folder);
            continue;
        }
        if (!preferred.isEmpty()) {
            if (record.account == preferred)
                return preferred;
            continue;
        }
        // The first valid record is taken whatever its time. With logins at 10:00, 12:00 and 11:00
        // the second wins, and an equal time keeps the earlier find.
        if (best.isEmpty() || record.lastLogin > bestTime) {
            best = record.account;
            bestTime = record.lastLogin;
        }
    }
    return best;
}

void forget(const QString& account)
{
    const QString folder = accountFolder(account);
    const QString browser = folder + QLatin1Char('/') + kBrowserFolderName;
    // Goes first, so that the folder no longer counts as a kept login even if the rest stays
    // because a browser uses it.
    QFile::remove(folder + QLatin1Char('/') + kRecordName);
    QFile::remove(browser + QStringLiteral("/cookies"));
    BrowserProfiles::clearCookies(browser);
    if (QFileInfo::exists(folder))
        removeUnlessInUse(folder);
}

bool removeForgotten(const QString& account)
{
    const QString folder = accountFolder(account);
    if (!QFileInfo::exists(folder))
        return true;
    // A new login of the account since it was forgotten keeps its folder.
    if (QFileInfo::exists(folder + QLatin1Char('/') + kRecordName))
        return true;
    if (BrowserProfiles::isInUse(folder + QLatin1Char('/') + kBrowserFolderName))
        return false;
    removeUnlessInUse(folder);
    // removeUnlessInUse only logs a failure, so the disk is asked; on false AccountSession keeps
    // the account for another try.
    return !QFileInfo::exists(folder);
}

} // namespace LoginProfiles
