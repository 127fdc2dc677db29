#include "browser/WebBrowserClick.h"

// Placeholder until the browser control lands.
WebBrowserClick::WebBrowserClick() = default;
WebBrowserClick::~WebBrowserClick() = default;
void WebBrowserClick::setLoginUrl(const QString& url) { m_loginUrl = url; }
void WebBrowserClick::showBrowserMaximized() {}
bool WebBrowserClick::navigateAndWait(const QString&) { return false; }
bool WebBrowserClick::fillLoginForm(const QString&, const QString&) { return false; }
void WebBrowserClick::login(const QString&, const QString&) {}
bool WebBrowserClick::clickApplyButton(const QString&, QString&) { return false; }
void WebBrowserClick::destroyAll() {}
