/*
 * Checks an address first, then hands it to the replacement opener or, when none is set, to
 * QDesktopServices.
 */
#include "kit/ExternalLinks.h"

#include <QDebug>
#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)> g_opener;
}

namespace ExternalLinks {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool open(const QUrl& url)
{
    if (!isWebAddress(url)) {
        // A user name or password in the address is kept out of the log.
        qDebug() << "link_not_opened" << url.toString(QUrl::RemoveUserInfo);
        return false;
    }
    return g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
}

void setOpenerForTests(std::function<bool(const QUrl&)> opener)
{
    g_opener = std::move(opener);
}

} // namespace ExternalLinks
