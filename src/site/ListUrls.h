#pragma once

#include <QString>

// Choices of the collect controls and the list-page addresses built from them.
namespace ListUrls {

enum class RangeCheck { Ok, WrongOrder, NotPositive, TooMany };

// The most pages one collection asks for. The site's lists run to a few dozen pages; 200 pages are
// 4,000 product rows and a minute of fetching, and the bound keeps a mistyped range from building
// millions of addresses (and asking the site for them) before anything can stop it.
constexpr int kMaxPages = 200;

// From greater than to is reported first, then any page number below 1, then more than kMaxPages pages.
RangeCheck checkRange(int fromPage, int toPage);
// A page field read as a decimal integer; anything that is no number reads as 0.
int pageNumber(const QString& fieldText);

// Category code of a category button id (0..10); empty for any other id.
QString categoryCode(int id);
// Category button label of an id (0..10); empty for any other id.
QString categoryLabel(int id);
int categoryCount();

// Sort key of a sort button id (0..4: "default", "time", "hits", "price", "num"); empty otherwise.
QString sortKey(int id);
// Sort order of a combo item: 0 "asc", 1 "desc"; empty for any other index.
QString sortOrder(int comboIndex);

// The base with every "%1" replaced by the category code (unchanged without a placeholder).
QString categoryBase(const QString& base, const QString& category);

// The address of list page `page` for the given choices. The category only counts for the
// site's default order; the waiting mode only for the default order as well.
QString pageUrl(const QString& base, const QString& sortKey, const QString& order, const QString& category,
                bool waitingMode, int page);

} // namespace ListUrls
