#include "kit/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The user's own Run key: started at each login of this user, no administrator rights needed.
const char* const kRunKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kRunValue = "Korvel";

} // namespace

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

QString sessionStartEntry()
{
    return QString::fromLatin1(kRunKey) + QLatin1Char('\\') + QLatin1String(kRunValue);
}

bool startsWithSession()
{
    const QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    return !run.value(QLatin1String(kRunValue)).toString().isEmpty();
}

bool setStartsWithSession(bool on)
{
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    if (on) {
        const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        run.setValue(QLatin1String(kRunValue), QStringLiteral("\"%1\" --tray").arg(program));
    } else {
        run.remove(QLatin1String(kRunValue));
    }
    run.sync();
    return run.status() == QSettings::NoError;
}

} // namespace Platform
