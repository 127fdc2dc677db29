#include "app/SingleInstance.h"

#include "kit/SqliteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

SingleInstance::SingleInstance(const QString& key, const QString& folder) : m_key(key), m_folder(folder) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath() const
{
    QString folder = m_folder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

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

bool SingleInstance::acquire()
{
    // Qt's own stale detection stays on: a file whose holder is gone, or that is older than the
    // stale time without a live holder, is taken over.
    if (!m_folder.isEmpty())
        SqliteFile::keepFolderPrivate(m_folder);
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError && !holderLooksAlive(*m_lock)) {
        // Left behind by a copy that is gone. A live holder keeps its file locked natively, so
        // removal fails then and that copy still wins.
        if (!m_lock->removeStaleLockFile() && !QFileInfo(lockFilePath()).isReadable())
            QFile::remove(lockFilePath());
        if (m_lock->tryLock(0))
            return true;
    }
    m_otherRuns = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    return false;
}
