#include "kit/Platform.h"

#include <QDebug>

#include <cstdlib>

namespace Platform {

void exitNow(int code)
{
    std::_Exit(code);
}

bool openAppFolderAccess(const QString& folder)
{
    // The rights of the program folder are left as they are: granting Everyone full control
    // would let any local user replace the program.
    qDebug() << "openAppFolderAccess_skipped" << folder;
    return false;
}

QString appDataBase()
{
    // Read as UTF-16 from the wide environment, which decodes what the GBK code page held.
    return qEnvironmentVariable("APPDATA");
}

void prepareProcess() {}

} // namespace Platform
