// The single instance on Windows: Qt's lock file, which the system unlocks when its process dies.
#include "app/SingleInstance.h"

#include "kit/SqliteFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QSysInfo>

namespace {

// After a failed tryLock: true when the file names a process of this machine (Qt has already taken
// over files whose process is gone). An empty or garbled file or another host's name means the
// file was left behind, however young it is.
bool holderLooksAlive(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString appName;
    if (!lock.getLockInfo(&pid, &host, &appName) || pid <= 0)
        return false;
    return host.isEmpty() || host == QSysInfo::machineHostName();
}

} // namespace

struct SingleInstance::Holder
{
    QLockFile lock;
    explicit Holder(const QString& path)
        : lock(path)
    { }
};

SingleInstance::SingleInstance(const QString& key, const QString& folder)
    : m_key(key)
    , m_folder(folder)
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() const
{
    // A pipe name, one per data folder; the server is made for this user only.
    const QByteArray folder = QCryptographicHash::hash(
        QFileInfo(lockFilePath()).absolutePath().toLower().toUtf8(), QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(16);
    return QStringLiteral("korvel-%1-%2").arg(m_key, QString::fromLatin1(folder));
}

bool SingleInstance::peerIsThisUser(QLocalSocket*)
{
    // The pipe's access list lets only this user's processes connect.
    return true;
}

bool SingleInstance::lock()
{
    if (!m_folder.isEmpty())
        SqliteFile::keepFolderPrivate(m_folder);
    // Qt's own stale detection stays on: a file whose holder is gone, or that is older than the
    // stale time without a live holder, is taken over.
    m_holder = std::make_unique<Holder>(lockFilePath());
    QLockFile* const lock = &m_holder->lock;
    if (lock->tryLock(0))
        return true;
    if (lock->error() == QLockFile::LockFailedError && !holderLooksAlive(*lock)) {
        // Left behind by a copy that is gone. A live holder keeps its file locked natively, so
        // removal fails then and that copy still wins.
        if (!lock->removeStaleLockFile() && !QFileInfo(lockFilePath()).isReadable())
            QFile::remove(lockFilePath());
        if (lock->tryLock(0))
            return true;
    }
    m_otherRuns = lock->error() == QLockFile::LockFailedError;
    m_holder.reset();
    return false;
}
