// Cutting a 20-product list page: the parser alone, and the page's parseListPage with its model rows.
// The program's log handler is installed as at start-up without the "debug" switch file, so the
// per-product diagnostic lines cost what they cost in a normal run.

#include "DemoCatalog.h"
#include "app/LogHandler.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "site/ListPageParser.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Twenty products that all become rows (apply or coming-soon blocks), in the demo site's markup.
QString twentyProductPage()
{
    static const DemoCatalog catalog;
    QList<const DemoProduct*> products;
    for (const DemoProduct& product : catalog.products()) {
        if (products.size() < 20
            && (product.listState == QStringLiteral("我要抢购") || product.listState == QStringLiteral("即将上线")))
            products << &product;
    }
    return QString::fromUtf8(
        DemoCatalog::listPage(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("全部商品"), products, 1, 3));
}

void BM_ListPageParser_parse(benchmark::State& state)
{
    const QString page = twentyProductPage();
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

// The page's thumbnails are fetched through the event loop after the rows are in; here their address
// refuses at once, and the loop runs between two rounds, outside the measured time.
void BM_parseListPage_rows(benchmark::State& state)
{
    const QString page = twentyProductPage();
    // Only the configured site's links become rows: the page's links are that site's.
    G_ALL_GOODS_URL = QStringLiteral("http://127.0.0.1:9/list");
    EnumQiangPage enumPage(nullptr);
    qint64 products = 0;
    for (auto _ : state) {
        enumPage.parseListPage(page);
        state.PauseTiming();
        products += enumPage.model()->rowCount();
        enumPage.model()->clear();
        // As in the program, the event loop runs between two pages (deferred deletes, layout requests).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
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
    QTemporaryDir folder;
    AppPaths::setAppFolderForTests(folder.path());
    LogHandler::installLogHandler();
    ConfigDefaults::reset();
    CommonKor kit;
    MessageBoxes::setTestMode(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
