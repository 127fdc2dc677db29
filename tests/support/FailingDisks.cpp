/*
 * Mounts two tiny in-memory disks in a mount namespace of this process, and lends a root process
 * an ordinary user's rights. The constructor stops at the first step that fails and keeps its
 * reason. The order matters: the namespace has to be private before the first mount.
 */
#include "support/FailingDisks.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

QString systemText(const char* step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

FailingDisks::FailingDisks()
{
    if (geteuid() != 0) {
        m_reason = QStringLiteral("mounting a test disk needs root");
        return;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        m_reason = systemText("unshare(CLONE_NEWNS)");
        return;
    }
    // Nothing mounted here may reach the machine's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_reason = systemText("mount --make-rprivate /");
        return;
    }
    // Reachable by the ordinary user that tests switch to.
    QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7755));
    QDir(m_dir.path()).mkpath(QStringLiteral("readonly"));
    QDir(m_dir.path()).mkpath(QStringLiteral("full"));
    m_ready = mountTmpfs(readOnlyFolder(), MS_RDONLY) && mountTmpfs(fullFolder(), 0);
}

FailingDisks::~FailingDisks()
{
    // Runs before m_dir removes its folder, which a disk still mounted inside would block;
    // MNT_DETACH works even while files are open.
    umount2(QFile::encodeName(readOnlyFolder()).constData(), MNT_DETACH);
    umount2(QFile::encodeName(fullFolder()).constData(), MNT_DETACH);
}

QString FailingDisks::readOnlyFolder() const
{
    return m_dir.filePath(QStringLiteral("readonly"));
}

QString FailingDisks::fullFolder() const
{
    return m_dir.filePath(QStringLiteral("full"));
}

bool FailingDisks::mountTmpfs(const QString& folder, unsigned long flags)
{
    const QByteArray target = QFile::encodeName(folder);
    // Mode 0777 lets the ordinary user in, so a refused write comes from the disk and not from
    // folder rights.
    if (mount("korvel-test", target.constData(), "tmpfs", flags, "size=16k,mode=0777") == 0)
        return true;
    m_reason = systemText("mount -t tmpfs");
    return false;
}

OrdinaryUser::OrdinaryUser()
{
    // Only the effective id changes; the saved id stays 0, which is what lets the destructor
    // switch back.
    if (geteuid() == 0)
        m_switched = seteuid(kNobody) == 0;
}

OrdinaryUser::~OrdinaryUser()
{
    if (m_switched)
        (void)seteuid(0);
}
