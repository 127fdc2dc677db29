// The reading step on its own: it needs the message boxes (widgets), the rest of Settings only Qt Core.
#include "config/ConfigTarv.h"

#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "config/UserConfig.h"
#include "kit/AppPaths.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"

#include <QDebug>
#include <QFile>

ConfigTarv* G_CONFIG = nullptr;

namespace {

// An installed program: copies the default file to the user's folder on first start.
bool prepareUserCopy()
{
    if (!AppPaths::usesUserFolders())
        return true;
    return UserConfig::prepare(AppPaths::defaultConfigPath(), AppPaths::userConfigFolder());
}

} // namespace

ConfigTarv::ConfigTarv(QObject* parent)
    : QObject(parent)
{
    if (prepareUserCopy() && QFile::exists(Settings::programFilePath())) {
        G_CONFIG = this;
        return;
    }
    qDebug() << "配置文件不存在";
    const QString text
        = QStringLiteral("<font color='red' size=4><B>程序文件缺少，请重新安装程序或者联系<br>客服QQ:%1解决</B></font>")
              .arg(QString::fromUtf8(ConfigDefaults::kContactQq));
    MessageBoxes::information(QStringLiteral("提示"), text, nullptr);
    Platform::exitNow(-1);
}

ConfigTarv::~ConfigTarv()
{
    if (G_CONFIG == this)
        G_CONFIG = nullptr;
}

void ConfigTarv::read()
{
    Settings::instance().read();
}

void ConfigTarv::load(QObject* parent)
{
    delete G_CONFIG;
    (new ConfigTarv(parent))->read();
}
