#include "kit/Platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

// The desktop-entry rules for Exec: an argument with reserved characters is quoted, and inside
// the quotes " ` $ \ take a backslash; % starts a field code, so it is doubled. The value itself is
// a string, whose own escape doubles each backslash once more.
QString execArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// Exec's command for the program. GLib looks the program up by the first word as written, before
// %% turns into %, and refuses the entry when it finds nothing there: a path holding % is handed
// to env instead, which the launchers find on every desktop.
QString execCommand(const QString& program)
{
    if (program.contains(QLatin1Char('%')))
        return QStringLiteral("env ") + execArgument(program);
    return execArgument(program);
}

// A path the entry cannot carry: a string value has no room for control characters in Exec.
bool nameableInEntry(const QString& program)
{
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return !program.isEmpty();
}

// The program the entry starts: an AppImage names its image, since the running file sits in a
// mount that is gone after the next login.
QString programToStart()
{
    const QString image = qEnvironmentVariable("APPIMAGE");
    if (QDir::isAbsolutePath(image) && QFileInfo(image).isExecutable())
        return image;
    return QCoreApplication::applicationFilePath();
}

// A desktop's own switches that turn an entry off without removing it.
bool entryTurnedOff(const QByteArray& content)
{
    bool inMainGroup = false;
    for (QByteArray line : content.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && (line.replace(' ', "") == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false"))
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

QString sessionStartEntry()
{
    // The XDG rule: an absolute $XDG_CONFIG_HOME, otherwise ~/.config.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/autostart/korvel.desktop");
}

bool startsWithSession()
{
    QFile entry(sessionStartEntry());
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    return !entryTurnedOff(entry.readAll());
}

bool setStartsWithSession(bool on)
{
    const QString path = sessionStartEntry();
    if (!on)
        return !QFile::exists(path) || QFile::remove(path);
    const QString program = programToStart();
    if (!nameableInEntry(program)) {
        qDebug() << "session_start_unnameable" << program;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Korvel\n"
                                        "Name[zh_CN]=Korvel自动试用软件\n"
                                        "Comment=Started with the desktop, the window hidden in the tray\n"
                                        "Comment[zh_CN]=开机自动启动，窗口藏在托盘里\n"
                                        "Exec=%1 --tray\n"
                                        "Icon=korvel\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execCommand(program));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace Platform
