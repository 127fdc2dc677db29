#include "support/DemoProgramFolder.h"

#include "DemoSite.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigFile.h"
#include "config/SecretStore.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "kit/MessageBoxes.h"
#include "support/EventWait.h"

#include <QFile>

DemoProgramFolder::~DemoProgramFolder()
{
    // Logins are kept in browser profiles inside the folder: the browsers go first, and the engine
    // gets a moment for the last writes it makes after a profile went.
    WebBrowserClick::destroyAll();
    // Without a profiles folder there is nothing left to be written, so such tests do not pay for
    // the second of waiting.
    if (QFile::exists(m_dir.filePath(QStringLiteral("data/TarVon/profiles"))))
        EventWait::sleep(1000);
    AppPaths::setAppDataBaseForTests(QString());
    AppShutdown::resetForTests();
}

bool DemoProgramFolder::prepare(DemoSite& site, const QByteArray& mainKeys)
{
    if (!m_dir.isValid())
        return false;
    AppPaths::setAppFolderForTests(m_dir.path());
    AppPaths::setAppDataBaseForTests(m_dir.filePath(QStringLiteral("data")));
    SecretStore::setKeyFolderForTests(m_dir.filePath(QStringLiteral("keys")));
    MessageBoxes::setTestMode(true);
    AppShutdown::resetForTests();

    QFile config(m_dir.filePath(QStringLiteral("tarvon.xdv")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The [main] section comes last, so the keys in mainKeys, appended below, fall into it. User
    // name and password are stored in Base64.
    const QString text = QStringLiteral("[weburl]\nloginurl=%1\nallgoodsurl=%2\n[main]\nwaitsec=0\n"
                                        "autologin=1\nlguser=%3\nlgpasswd=%4\n")
                             .arg(site.loginUrl(), site.listUrl(), ConfigFile::encodeBase64(QStringLiteral("demo")),
                                  ConfigFile::encodeBase64(QStringLiteral("demo123")));
    return config.write(text.toUtf8() + mainKeys) > 0;
}
