#include "kit/AppPaths.h"

#include "kit/Platform.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {
QString g_appFolder;
QString g_executablePath;
QString g_appDataBase;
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
    if (!g_appDataBase.isEmpty())
        return g_appDataBase;
    return Platform::appDataBase();
}

void setAppDataBaseForTests(const QString& folder)
{
    g_appDataBase = folder;
}

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/korvel");
}

} // namespace AppPaths
