/*
 * Feeds arbitrary pages to the list page parser and aborts when a parsed product breaks a rule:
 * link and title filled in, no link already known or repeated, fields free of outer spaces.
 */
#include "FuzzInput.h"

#include "site/ListPageParser.h"

#include <QSet>

namespace {

bool clean(const QString& field)
{
    return !field.contains(QLatin1Char('"')) && field == field.trimmed();
}

} // namespace

// Input: mode ("wait" for the pick-up-leftovers mode) \0 links already listed, one per line \0 page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList in = FuzzInput::fields(data, size, 3);
    const bool waitingMode = in[0] == QLatin1String("wait");
    const QStringList knownList = in[1].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QSet<QString> known(knownList.cbegin(), knownList.cend());
    const ExactText page(in[2]);

    const ListPageResult result = ListPageParser::parse(page.text(), waitingMode, known);

    // Each product needs an occurrence of this marker to itself, so a page with two of them may
    // yield at most two products.
    FUZZ_CHECK(result.products.size() <= page.text().count(QStringLiteral("goodsShow-tit")));
    QSet<QString> links;
    for (const ListProduct& product : result.products) {
        FUZZ_CHECK(!product.link.isEmpty() && !product.title.isEmpty());
        // links holds the ones accepted earlier from this page, so a repeat within the page fails
        // just like one already listed.
        FUZZ_CHECK(!known.contains(product.link) && !links.contains(product.link));
        links.insert(product.link);
        FUZZ_CHECK(clean(product.link) && clean(product.title) && clean(product.orderPrice) && clean(product.grabPrice)
            && clean(product.imageLink) && clean(product.state));
        FUZZ_CHECK(product.remaining == product.remaining.trimmed());
        FUZZ_CHECK(!waitingMode || product.state == QStringLiteral("待追加"));
    }
    return 0;
}
