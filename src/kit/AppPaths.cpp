#include "kit/AppPaths.h"

#include "kit/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_appFolder;
QString g_executablePath;
QString g_appDataBase;

// The folder the writability was decided for, and the decision.
QString g_decidedFolder;
bool g_usesUserFolders = false;

const QString kConfigFileName = QStringLiteral("tarvon.xdv");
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
    g_decidedFolder.clear();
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

QString dataFolder()
{
    const QString base = appDataBase();
    return base.isEmpty() ? QString() : base + QStringLiteral("/TarVon");
}

void setAppDataBaseForTests(const QString& folder)
{
    g_appDataBase = folder;
}

QString saveFolder()
{
    // Qt names ~/Documents even where it does not exist; a dialog given a missing folder opens in
    // the working folder, which for an installed program is its own.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && Platform::folderWritable(documents))
        return documents;
    if (Platform::folderWritable(QDir::homePath()))
        return QDir::homePath();
    return QDir::tempPath();
}

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/korvel");
}

QString userStateFolder()
{
    return Platform::userStateBase() + QStringLiteral("/korvel");
}

bool usesUserFolders()
{
    // Decided once, so that a folder whose rights change while the program runs does not split the
    // files of one run over two places.
    const QString folder = appFolder();
    if (g_decidedFolder != folder) {
        g_usesUserFolders = !Platform::folderWritable(folder);
        g_decidedFolder = folder;
    }
    return g_usesUserFolders;
}

QString configFilePath()
{
    if (usesUserFolders())
        return userConfigFolder() + QLatin1Char('/') + kConfigFileName;
    return defaultConfigPath();
}

QString defaultConfigPath()
{
    return appFolder() + QLatin1Char('/') + kConfigFileName;
}

QString switchFolder()
{
    return usesUserFolders() ? userStateFolder() : appFolder();
}

QString logFileStem()
{
    if (usesUserFolders())
        return userStateFolder() + QLatin1Char('/') + QFileInfo(executablePath()).fileName();
    return executablePath();
}

} // namespace AppPaths
