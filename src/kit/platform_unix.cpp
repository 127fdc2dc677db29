#include "kit/Platform.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

bool inGroup(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(count);
    const int filled = ::getgroups(count, groups.data());
    for (int i = 0; i < filled; ++i) {
        if (groups[i] == group)
            return true;
    }
    return false;
}

} // namespace

namespace Platform {

QString appDataBase()
{
    // The counterpart of APPDATA, which always exists on Windows: make sure the base is there,
    // so only the program's own folder below it is left to create.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty())
        QDir().mkpath(base);
    return base;
}

QString userStateBase()
{
    // Qt 6.4 has no standard location for state files; the XDG rule: an absolute $XDG_STATE_HOME,
    // otherwise ~/.local/state.
    const QString fromEnvironment = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

bool folderWritable(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // access() covers read-only mounts and access lists, but lets the superuser write anywhere.
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return false;
    if (::geteuid() == info.st_uid)
        return (info.st_mode & S_IWUSR) != 0;
    if (::geteuid() != 0)
        return true; // access() has judged the group and other bits already
    if (inGroup(info.st_gid))
        return (info.st_mode & S_IWGRP) != 0;
    return (info.st_mode & S_IWOTH) != 0;
}

void prepareProcess()
{
    // The web engine's sandbox refuses to start for root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace Platform
