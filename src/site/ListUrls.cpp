/*
 * Turns the choices made in the collect controls into list-page addresses. Button ids are
 * positions in two fixed tables, and an id outside its table gives an empty string rather than a
 * read past the end. pageUrl joins the looked-up codes with the base and the page number; it does
 * not test that number, which is the job of checkRange.
 */
#include "site/ListUrls.h"

#include <QStringList>

namespace ListUrls {

namespace {

struct Category
{
    const char* label;
    const char* code;
};

// The row position is the button id, so moving or inserting a row changes what an existing id
// means.
const Category kCategories[] = {
    {"全部商品", "list"}, {"潮流女装", "clnz"}, {"美容护肤", "mrhf"}, {"时尚配饰", "ssps"},
    {"鞋子箱包", "xzxb"}, {"精品男装", "jpnz"}, {"数码家电", "smjd"}, {"美食特产", "mstc"},
    {"家居日用", "jjry"}, {"母婴用品", "myyp"}, {"综合商品", "zhsp"},
};

const char* const kSortKeys[] = {"default", "time", "hits", "price", "num"};

constexpr int kCategoryCount = int(sizeof(kCategories) / sizeof(kCategories[0]));
constexpr int kSortCount = int(sizeof(kSortKeys) / sizeof(kSortKeys[0]));

} // namespace

RangeCheck checkRange(int fromPage, int toPage)
{
    if (fromPage > toPage)
        return RangeCheck::WrongOrder;
    if (fromPage < 1 || toPage < 1)
        return RangeCheck::NotPositive;
    // Both ends count: 1 to 200 is 200 pages and passes, 1 to 201 is refused.
    if (qint64(toPage) - fromPage + 1 > kMaxPages)
        return RangeCheck::TooMany;
    return RangeCheck::Ok;
}

int pageNumber(const QString& fieldText)
{
    bool ok = false;
    // A number too large for int fails as well and gives 0, which checkRange refuses: as the first
    // page it is NotPositive, as the last page after page 1 it is WrongOrder.
    const int value = fieldText.toInt(&ok, 10);
    return ok ? value : 0;
}

QString categoryCode(int id)
{
    if (id < 0 || id >= kCategoryCount)
        return QString();
    return QString::fromLatin1(kCategories[id].code);
}

QString categoryLabel(int id)
{
    if (id < 0 || id >= kCategoryCount)
        return QString();
    return QString::fromUtf8(kCategories[id].label);
}

int categoryCount()
{
    return kCategoryCount;
}

QString sortKey(int id)
{
    if (id < 0 || id >= kSortCount)
        return QString();
    return QString::fromLatin1(kSortKeys[id]);
}

QString sortOrder(int comboIndex)
{
    if (comboIndex == 0)
        return QStringLiteral("asc");
    if (comboIndex == 1)
        return QStringLiteral("desc");
    return QString();
}

QString categoryBase(const QString& base, const QString& category)
{
    QString result = base;
    return result.replace(QStringLiteral("%1"), category);
}

QString pageUrl(const QString& base, const QString& sortKey, const QString& order, const QString& category,
                bool waitingMode, int page)
{
    const QString number = QString::number(page);
    // Only this branch fills in the category: base "x/%1" with "clnz" and page 3 gives
    // "x/clnz?p=3". With any other key the base is used as given, such as
    // "x?way=price&order=asc&p=3".
    if (sortKey == QLatin1String("default")) {
        const QString listBase = categoryBase(base, category);
        if (waitingMode)
            return listBase + QStringLiteral("?type=wait&p=") + number;
        return listBase + QStringLiteral("?p=") + number;
    }
    return base + QStringLiteral("?way=") + sortKey + QStringLiteral("&order=") + order + QStringLiteral("&p=")
           + number;
}

} // namespace ListUrls
