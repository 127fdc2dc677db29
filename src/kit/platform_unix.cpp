#include "kit/Platform.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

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

void prepareProcess()
{
    // The web engine's sandbox refuses to start for root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace Platform
