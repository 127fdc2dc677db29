#include "site/SiteLinkCheck.h"

#include "config/ConfigValues.h"

#include <QUrl>

namespace SiteLinkCheck {

namespace {

// Links are parsed as a browser would take them from the address bar: a blank, a stray "%" or
// braces in the path or query are encoded, not refused. The host is what decides.
QUrl parsed(const QString& text)
{
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

// The part between "//" and the path. User info ("site@other") and backslashes (which browsers take
// as the start of the path) could make the host read here differ from the host a browser loads.
bool authorityIsPlain(const QString& text)
{
    const int start = text.indexOf(QLatin1String("//"));
    if (start < 0)
        return false;
    int end = text.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = text.indexOf(stop, start + 2);
        if (at >= 0)
            end = qMin(end, at);
    }
    const QString authority = text.mid(start + 2, end - start - 2);
    return !authority.contains(QLatin1Char('\\')) && !authority.contains(QLatin1Char('@'));
}

} // namespace

QStringList siteDomains(const QStringList& siteAddresses)
{
    QStringList domains;
    for (const QString& address : siteAddresses) {
        QString host = parsed(address).host().toLower();
        if (host.startsWith(QLatin1String("www.")))
            host = host.mid(4);
        if (!host.isEmpty() && !domains.contains(host))
            domains.append(host);
    }
    return domains;
}

bool isSiteLink(const QString& link, const QStringList& domains)
{
    const QUrl url = parsed(link);
    if (!url.isValid() || !authorityIsPlain(link.trimmed()))
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    for (const QString& domain : domains) {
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
