#include "kit/AppPaths.h"

#include "kit/Platform.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {
QString g_appFolder;
QString g_executablePath;
} // namespace

namespace AppPaths {

QString appFolder()
{
    if (!g_appFolder.isEmpty())
        return g_appFolder;
    return QCoreApplication::applicationDirPath();
}

void setAppFolderForTests(const QString& folder)
{
    g_appFolder = folder;
}

QString executablePath()
{
    if (!g_executablePath.isEmpty())
        return g_executablePath;
    return QCoreApplication::applicationFilePath();
}

void setExecutablePathForTests(const QString& path)
{
    g_executablePath = path;
}

QString appDataBase()
{
    return Platform::appDataBase();
}

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/korvel");
}

} // namespace AppPaths
