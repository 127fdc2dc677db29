#include "FuzzInput.h"

#include "site/ProductDetail.h"

namespace {

bool clean(const QString& field)
{
    return !field.contains(QLatin1Char('"')) && field == field.trimmed();
}

} // namespace

// Input: product link \0 product page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList in = FuzzInput::fields(data, size, 2);
    const ExactText link(in[0]), html(in[1]);

    const ProductDetail detail = ProductDetail::parse(link.text(), html.text());

    FUZZ_CHECK(detail.geturl == in[0]);
    FUZZ_CHECK(clean(detail.title) && clean(detail.xiandan_price) && clean(detail.huansuan_price)
        && clean(detail.imageurl) && clean(detail.state));
    FUZZ_CHECK(detail.imageFound == in[1].contains(QStringLiteral("点击查看商品详情")));
    FUZZ_CHECK(detail.imageFound || detail.imageurl.isEmpty());
    // A page that is not a product page has no state at all.
    FUZZ_CHECK(detail.recognized || detail.state.isEmpty());
    // A product page without the visitor's login anchor counts as open for applying.
    FUZZ_CHECK(!detail.recognized || in[1].contains(QStringLiteral("lick=\"showLogin"))
        || detail.state == QStringLiteral("我要抢购"));
    return 0;
}
