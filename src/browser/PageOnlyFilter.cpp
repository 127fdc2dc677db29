/*
 * Blocks requests by their resource type alone, and only while the switch is on; other requests
 * are left untouched.
 */
#include "browser/PageOnlyFilter.h"

PageOnlyFilter::PageOnlyFilter(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{ }

bool PageOnlyFilter::isRefused(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return true;
    // Scripts, style sheets and the page itself pass, as does any type not listed above.
    default:
        return false;
    }
}

void PageOnlyFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (m_on && isRefused(info.resourceType()))
        info.block(true);
}
