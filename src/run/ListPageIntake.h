#pragma once

#include "run/ProductRowModel.h"

#include <QList>
#include <QSet>
#include <QString>

// A list page's products as rows of the enumerated tab: cut by the list-page rules, without the
// links the table holds already, and only the configured site's links (they are opened in the
// logged-in browser later). Widget-free.
namespace ListPageIntake {

// `waiting`: the page lists products that open later (the pick-up choice). `known`: links already
// in the table.
QList<ProductRow> rows(const QString& page, bool waiting, const QSet<QString>& known);

} // namespace ListPageIntake
