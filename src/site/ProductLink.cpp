/*
 * Appends a time parameter to a product address as plain text, without parsing the link.
 */
#include "site/ProductLink.h"

namespace ProductLink {

QString withTimeParameter(const QString& link, const QTime& time)
{
    return link + QStringLiteral("?time=") + time.toString(QStringLiteral("hh:mm:sss"));
}

} // namespace ProductLink
