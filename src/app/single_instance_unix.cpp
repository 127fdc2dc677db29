// The single instance on Unix: a flock on the lock file. The kernel drops it with its process, so
// whatever a copy that died left in the file never locks a start out, and taking the lock writes
// nothing to disk first (the data folder is often on a slow disk; Qt's lock file syncs it).
#include "app/SingleInstance.h"

#include "kit/SqliteFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct SingleInstance::Holder
{
    QByteArray path;
    int fd = -1;
    Holder(const QByteArray& file, int descriptor)
        : path(file)
        , fd(descriptor)
    { }
    // The file goes while still locked, so the next start finds none, as after a copy that died
    // it finds one nobody holds.
    ~Holder()
    {
        ::unlink(path.constData());
        ::close(fd);
    }
};

namespace {

int openLockFile(const QByteArray& path)
{
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EACCES) {
        // A file this user may not open was left behind: a live copy of ours makes its file
        // readable to the user, so this one is nobody's.
        ::unlink(path.constData());
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    return fd;
}

// After the lock is taken: the file is still the one at the path (a holder that ended removed it
// between our open and our lock, and a lock on a removed file excludes nobody).
bool stillAtPath(int fd, const QByteArray& path)
{
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

} // namespace

SingleInstance::SingleInstance(const QString& key, const QString& folder)
    : m_key(key)
    , m_folder(folder)
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() const
{
    // Beside the lock: the same folder is the same data, in any login session.
    const QString beside = QFileInfo(lockFilePath()).path() + QLatin1Char('/') + m_key + QStringLiteral(".socket");
    if (QFile::encodeName(beside).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return beside;
    // A socket's path has a short limit; a deep data folder gets a name of its own in the user's
    // runtime folder.
    const QByteArray folder
        = QCryptographicHash::hash(QFile::encodeName(QFileInfo(lockFilePath()).path()), QCryptographicHash::Sha1)
              .toHex()
              .left(16);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + m_key
        + QLatin1Char('-') + QString::fromLatin1(folder) + QStringLiteral(".socket");
}

bool SingleInstance::peerIsThisUser(QLocalSocket* socket)
{
    struct ucred peer = {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::geteuid();
}

bool SingleInstance::lock()
{
    if (!m_folder.isEmpty())
        SqliteFile::keepFolderPrivate(m_folder);
    const QByteArray path = QFile::encodeName(lockFilePath());
    int fd = -1;
    for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
        fd = openLockFile(path);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            m_otherRuns = errno == EWOULDBLOCK;
            ::close(fd);
            return false;
        }
        if (!stillAtPath(fd, path)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return false;
    m_holder = std::make_unique<Holder>(path, fd);
    // Who holds it, for people and tools that look (the lock does not depend on it).
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    const bool named = ::ftruncate(fd, 0) == 0
        && ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) == ssize_t(holder.size());
    if (!named)
        qDebug() << "single_instance_unnamed" << lockFilePath();
    return true;
}
