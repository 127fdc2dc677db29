// Cutting a 20-product list page: the parser alone, and the page's parseListPage with its table rows.

#include "DemoCatalog.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "grab/ListPageParser.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>

namespace {

// Twenty products that all become rows (apply or coming-soon blocks), in the demo site's markup.
QString twentyProductPage(bool withPictures)
{
    static const DemoCatalog catalog;
    QList<const DemoProduct*> products;
    for (const DemoProduct& product : catalog.products()) {
        if (products.size() < 20
            && (product.listState == QStringLiteral("我要抢购") || product.listState == QStringLiteral("即将上线")))
            products << &product;
    }
    QString page = QString::fromUtf8(
        DemoCatalog::listPage(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("全部商品"), products, 1, 3));
    // Without picture links the page member fetches nothing, so only cutting and rows are measured.
    if (!withPictures)
        page.replace(QStringLiteral("class=\"img\""), QStringLiteral("class=\"pic\""));
    return page;
}

void BM_ListPageParser_parse(benchmark::State& state)
{
    const QString page = twentyProductPage(true);
    qint64 products = 0;
    for (auto _ : state) {
        const ListPageResult result = ListPageParser::parse(page, false, {});
        products += result.products.size();
        benchmark::DoNotOptimize(result);
    }
    if (products != 20 * state.iterations())
        state.SkipWithError("the page did not give 20 products");
    state.SetItemsProcessed(products);
}
BENCHMARK(BM_ListPageParser_parse)->Unit(benchmark::kMicrosecond);

void BM_parseListPage_rows(benchmark::State& state)
{
    const QString page = twentyProductPage(false);
    EnumQiangPage enumPage(nullptr);
    qint64 products = 0;
    for (auto _ : state) {
        enumPage.parseListPage(page);
        state.PauseTiming();
        products += enumPage.table()->rowCount();
        enumPage.table()->setRowCount(0);
        state.ResumeTiming();
    }
    if (products != 20 * state.iterations())
        state.SkipWithError("the page did not give 20 rows");
    state.SetItemsProcessed(products);
}
BENCHMARK(BM_parseListPage_rows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConfigDefaults::reset();
    CommonKor kit;
    MessageBoxes::setTestMode(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
