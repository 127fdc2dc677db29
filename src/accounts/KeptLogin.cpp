#include "accounts/KeptLogin.h"

#include "accounts/LoginProfiles.h"
#include "browser/NextTurn.h"
#include "browser/WebBrowserClick.h"

#include <QDebug>
#include <QPointer>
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

void open(const QString& account, const QString& loginUrl, QObject* context,
    std::function<void(WebBrowserClick* driver)> done)
{
    const QString folder = LoginProfiles::browserFolder(account);
    const QString home = homeUrl(loginUrl);
    if (folder.isEmpty() || home.isEmpty()) {
        nextTurn(context, [done] { done(nullptr); });
        return;
    }
    qDebug() << "keptlogin_check" << home;
    auto* driver = new WebBrowserClick(folder);
    driver->setLoginUrl(loginUrl);
    QPointer<QObject> receiver(context);
    QObject::connect(
        driver, &WebBrowserClick::sessionChecked, driver,
        [driver, receiver, done](WebBrowserClick::SessionCheck result) {
            const bool valid = result == WebBrowserClick::SessionCheck::LoggedIn;
            if (valid) {
                qDebug() << "keptlogin_valid";
            } else {
                qDebug() << "keptlogin_invalid"
                         << (result == WebBrowserClick::SessionCheck::LoggedOut ? "loggedout" : "unreachable");
            }
            // Nobody to take it: the driver goes as an invalid one does.
            if (!valid || !receiver)
                driver->retire();
            if (receiver)
                done(valid ? driver : nullptr);
        },
        Qt::SingleShotConnection);
    driver->checkSession(home);
}

} // namespace KeptLogin
