/*
 * Makes sure a configuration file is in place before the G_ values are read from it. The
 * constructor prepares the user's copy and checks the file, load() then reads it, and the paths
 * and the parsing come from ConfigReader.
 */
#include "config/ConfigTarv.h"

#include "config/ConfigReader.h"
#include "config/ConfigValues.h"
#include "config/UserConfig.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"

#include <QDebug>
#include <QFile>

ConfigTarv* G_CONFIG = nullptr;

ConfigTarv::ConfigTarv(QObject* parent)
    : QObject(parent)
{
    // The copy comes first because the check looks at the file it may create. A failed preparation
    // ends the program just like a missing file.
    if (prepareUserCopy() && fileExists()) {
        G_CONFIG = this;
        return;
    }
    qDebug() << "配置文件不存在";
    // Uses the built-in contact number, since no configuration has been read at this point.
    const QString text
        = QStringLiteral("<font color='red' size=4><B>程序文件缺少，请重新安装程序或者联系<br>客服QQ:%1解决</B></font>")
              .arg(QString::fromUtf8(ConfigDefaults::kContactQq));
    MessageBoxes::information(QStringLiteral("提示"), text, nullptr);
    Platform::exitNow(-1);
}

void ConfigTarv::load(QObject* parent)
{
    G_CONFIG = new ConfigTarv(parent);
    G_CONFIG->read();
}

QString ConfigTarv::fileName()
{
    return ConfigReader::fileName();
}

QString ConfigTarv::filePath()
{
    return ConfigReader::filePath();
}

bool ConfigTarv::prepareUserCopy()
{
    // Without user folders there is nothing to copy, and that counts as success.
    if (!AppPaths::usesUserFolders())
        return true;
    return UserConfig::prepare(AppPaths::defaultConfigPath(), AppPaths::userConfigFolder());
}

bool ConfigTarv::fileExists()
{
    return QFile::exists(filePath());
}

void ConfigTarv::read()
{
    ConfigReader::readFile(filePath());
}
