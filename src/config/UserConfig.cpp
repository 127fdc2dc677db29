#include "config/UserConfig.h"

#include "kit/Platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace UserConfig {

bool prepare(const QString& defaultPath, const QString& userFolder)
{
    if (!QDir().mkpath(userFolder)) {
        qDebug().noquote() << QStringLiteral("%1配置文件夹创建失败").arg(userFolder);
        return false;
    }
    // The writers replace the file through a temporary one beside it, so the folder itself must be
    // writable, also when the copy exists already.
    if (!Platform::folderWritable(userFolder)) {
        qDebug().noquote() << QStringLiteral("%1配置文件夹不可写").arg(userFolder);
        return false;
    }
    const QString userPath = userFolder + QStringLiteral("/") + QFileInfo(defaultPath).fileName();
    if (QFileInfo::exists(userPath))
        return true;

    QFile source(defaultPath);
    if (!source.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("%1默认配置文件无法读取").arg(defaultPath);
        return false;
    }
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        qDebug().noquote() << QStringLiteral("%1默认配置文件无法读取").arg(defaultPath);
        return false;
    }
    // Written whole or not at all: a half copy would start the program with missing settings.
    QSaveFile target(userPath);
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size() || !target.commit()) {
        qDebug().noquote() << QStringLiteral("%1配置文件复制失败").arg(userPath);
        return false;
    }
    QFile::setPermissions(userPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qDebug().noquote() << QStringLiteral("%1配置文件复制成功").arg(userPath);
    return true;
}

} // namespace UserConfig
