#pragma once

#include <QString>

class WebBrowserClick;

// The start-up check of a kept login: a browser on the account's kept profile loads the site's
// home page; a page without the login form's password input means the site still knows the login.
namespace KeptLogin {

// The site's home page: scheme, host and port of the login page, path "/".
QString homeUrl(const QString& loginUrl);

// The driver on the kept login of `account` when the site still knows it, else null (the driver
// is then gone). Waits for the page with the driver's usual waits.
WebBrowserClick* open(const QString& account, const QString& loginUrl);

} // namespace KeptLogin
