#include "kit/Platform.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace Platform {

void exitNow(int code)
{
    // No teardown: the web engine and widgets are left to the operating system.
    std::_Exit(code);
}

bool openAppFolderAccess(const QString& folder)
{
    // Opening the program folder to every local user would let any of them replace the program.
    qDebug() << "openAppFolderAccess_skipped" << folder;
    return false;
}

QString appDataBase()
{
    // The counterpart of APPDATA, which always exists on Windows: make sure the base is there,
    // so only the program's own folder below it is left to create.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty())
        QDir().mkpath(base);
    return base;
}

void prepareProcess()
{
    // The web engine's sandbox refuses to start for root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace Platform
