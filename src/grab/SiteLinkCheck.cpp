/*
 * Decides whether a link belongs to the configured site by comparing its host with the hosts of
 * the configured addresses. Only http and https links pass, and an empty domain list accepts
 * nothing.
 */
#include "grab/SiteLinkCheck.h"

#include "config/ConfigValues.h"

#include <QUrl>

namespace SiteLinkCheck {

QStringList siteDomains(const QStringList& siteAddresses)
{
    QStringList domains;
    for (const QString& address : siteAddresses) {
        QString host = QUrl(address.trimmed(), QUrl::StrictMode).host().toLower();
        if (host.startsWith(QLatin1String("www.")))
            host = host.mid(4);
        // An address without a scheme parses with no host and is left out, as are repeats.
        if (!host.isEmpty() && !domains.contains(host))
            domains.append(host);
    }
    return domains;
}

bool isSiteLink(const QString& link, const QStringList& domains)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    for (const QString& domain : domains) {
        // The added dot forces a whole label: domain "a.b" accepts "a.b" and "x.a.b" but not
        // "xa.b".
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

bool isConfiguredSiteLink(const QString& link)
{
    return isSiteLink(link, siteDomains({G_LOGIN_URL, G_ALL_GOODS_URL}));
}

} // namespace SiteLinkCheck
