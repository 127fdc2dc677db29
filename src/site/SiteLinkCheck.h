#pragma once

#include <QString>
#include <QStringList>

// Decides whether a link the user typed is a product link of the configured site.
namespace SiteLinkCheck {

// The longest link taken. The site's product links are well under 100 characters, and browsers and
// servers commonly stop at about 2,000; anything longer is a paste gone wrong, refused rather than cut.
constexpr int kMaxLinkLength = 2048;

// The site's domains: the host of each configured address without a leading "www.", lower case,
// duplicates and empty hosts dropped.
QStringList siteDomains(const QStringList& siteAddresses);

// True for an http or https address whose host is one of the domains or a sub-domain of one.
bool isSiteLink(const QString& link, const QStringList& domains);

// The same against the configured login and product-list addresses.
bool isConfiguredSiteLink(const QString& link);

} // namespace SiteLinkCheck
