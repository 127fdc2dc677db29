/*
 * Decides whether a kept login still works: open puts a browser on the account's folder, lets it
 * check the site's home page and hands it to the caller only when the check says logged in.
 * Without a folder or a usable login address no browser is made.
 */
#include "accounts/KeptLogin.h"

#include "accounts/LoginProfiles.h"
#include "browser/WebBrowserClick.h"

#include <QDebug>
#include <QUrl>

namespace KeptLogin {

QString homeUrl(const QString& loginUrl)
{
    const QUrl login = QUrl::fromUserInput(loginUrl.trimmed());
    if (!login.isValid() || login.host().isEmpty())
        return QString();
    QUrl home;
    home.setScheme(login.scheme());
    home.setHost(login.host());
    // port() is -1 when the address names none, and setting -1 leaves it out; 8443 would be
    // carried over.
    home.setPort(login.port());
    home.setPath(QStringLiteral("/"));
    return home.toString();
}

WebBrowserClick* open(const QString& account, const QString& loginUrl)
{
    const QString folder = LoginProfiles::browserFolder(account);
    const QString home = homeUrl(loginUrl);
    if (folder.isEmpty() || home.isEmpty())
        return nullptr;
    qDebug() << "keptlogin_check" << home;
    auto* driver = new WebBrowserClick(folder);
    driver->setLoginUrl(loginUrl);
    const WebBrowserClick::SessionCheck result = driver->checkSession(home);
    if (result == WebBrowserClick::SessionCheck::LoggedIn) {
        qDebug() << "keptlogin_valid";
        return driver;
    }
    qDebug() << "keptlogin_invalid"
             << (result == WebBrowserClick::SessionCheck::LoggedOut ? "loggedout" : "unreachable");
    driver->deleteLater();
    return nullptr;
}

} // namespace KeptLogin
