#pragma once

#include <QString>
#include <QTime>

namespace ProductLink {

// The product address with the changing "?time=" parameter ("hh:mm:sss") appended.
QString withTimeParameter(const QString& link, const QTime& time);

} // namespace ProductLink
