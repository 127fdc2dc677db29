#include "kit/Platform.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {

QString appDataBase()
{
    // Read as UTF-16 from the wide environment, which decodes what the GBK code page held.
    return qEnvironmentVariable("APPDATA");
}

QString userStateBase()
{
    // The local (not roaming) application data folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool folderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

void prepareProcess() { }

} // namespace Platform
