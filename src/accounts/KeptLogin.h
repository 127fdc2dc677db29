#pragma once

#include <QString>

#include <functional>

class QObject;
class WebBrowserClick;

// The start-up check of a kept login: a browser on the account's kept profile loads the site's
// home page; a page without the login form's password input means the site still knows the login.
namespace KeptLogin {

// The site's home page: scheme, host and port of the login page, path "/".
QString homeUrl(const QString& loginUrl);

// Checks the kept login of `account` and returns at once. `done` follows once, from the event loop,
// with the driver on the kept login when the site still knows it, else null (the driver is then
// gone); not at all once `context` is gone (nor is the driver kept then).
void open(const QString& account, const QString& loginUrl, QObject* context,
    std::function<void(WebBrowserClick* driver)> done);

} // namespace KeptLogin
