/*
 * Checks page number reading, the range check and the address builder against rules restated here.
 * Only a range that passes reaches the address checks, where the sort key decides which of two
 * forms is expected.
 */
#include "FuzzInput.h"

#include "site/ListUrls.h"

// Input: list base \0 sort key \0 sort order \0 category \0 mode ("wait") \0 from page \0 to page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList in = FuzzInput::fields(data, size, 7);
    const QString& base = in[0];
    const QString& sortKey = in[1];
    const QString& order = in[2];
    const QString& category = in[3];
    const bool waitingMode = in[4] == QLatin1String("wait");
    const int fromPage = ListUrls::pageNumber(in[5]);
    const int toPage = ListUrls::pageNumber(in[6]);

    // Whatever number came out, written as text it must read back the same.
    FUZZ_CHECK(ListUrls::pageNumber(QString::number(fromPage)) == fromPage);
    const ListUrls::RangeCheck range = ListUrls::checkRange(fromPage, toPage);
    // Both ends count: 5 to 5 is one page with difference 0, so a difference of kMaxPages would be
    // one page too many.
    FUZZ_CHECK((range == ListUrls::RangeCheck::Ok)
        == (fromPage >= 1 && fromPage <= toPage && qint64(toPage) - fromPage < ListUrls::kMaxPages));
    if (range != ListUrls::RangeCheck::Ok)
        return 0;

    // A few pages from each end of the range are enough; the addresses differ only in the number.
    for (qint64 page = fromPage; page <= toPage && page < qint64(fromPage) + 3; ++page) {
        const QString url = ListUrls::pageUrl(base, sortKey, order, category, waitingMode, int(page));
        FUZZ_CHECK(url.endsWith(QStringLiteral("p=") + QString::number(page)));
        if (sortKey == QLatin1String("default")) {
            const QString listBase = ListUrls::categoryBase(base, category);
            FUZZ_CHECK(url.startsWith(listBase));
            const QString query = url.mid(listBase.size());
            FUZZ_CHECK(query
                == (waitingMode ? QStringLiteral("?type=wait&p=") : QStringLiteral("?p=")) + QString::number(page));
        } else {
            // Any other sort key leaves category and mode out: key a, order b and page 2 must give
            // the base followed by ?way=a&order=b&p=2.
            FUZZ_CHECK(url
                == base + QStringLiteral("?way=") + sortKey + QStringLiteral("&order=") + order + QStringLiteral("&p=")
                    + QString::number(page));
        }
    }
    return 0;
}
