// Wall time of a collection from the demo site with thumbnails, every answer delayed by 100 ms.

#include "support/DemoSiteFixture.h"

#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

DemoSiteFixture* g_site = nullptr;

// Times `collect` (one collection round on the page) and reports rows and requests per round.
void measure(benchmark::State& state, EnumQiangPage& page, const std::function<void()>& collect)
{
    qint64 rows = 0;
    qint64 requests = 0;
    for (auto _ : state) {
        g_site->resetRecords();
        collect();
        state.PauseTiming();
        rows += page.table()->rowCount();
        requests += g_site->site().requestedPaths().size();
        page.table()->setRowCount(0);
        state.ResumeTiming();
    }
    state.counters["rows"] = benchmark::Counter(double(rows) / double(state.iterations()));
    state.counters["requests"] = benchmark::Counter(double(requests) / double(state.iterations()));
}

// Pages 1 to 5 of the whole list (the demo site lists three pages; 4 and 5 come back empty).
void BM_collect_list_pages_1_to_5(benchmark::State& state)
{
    G_ALL_GOODS_URL = g_site->site().listUrl();
    EnumQiangPage page(nullptr);
    page.fromPageEdit()->setText(QStringLiteral("1"));
    page.toPageEdit()->setText(QStringLiteral("5"));
    measure(state, page, [&page] { page.collectButton()->click(); });
}
BENCHMARK(BM_collect_list_pages_1_to_5)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Five full pages: page 1 of five categories, one collection each.
void BM_collect_five_category_pages(benchmark::State& state)
{
    G_ALL_GOODS_URL = g_site->site().categoryListBase();
    EnumQiangPage page(nullptr);
    measure(state, page, [&page] {
        for (int category = 1; category <= 5; ++category) {
            page.categoryGroup()->button(category)->click();
            page.collectButton()->click();
        }
    });
}
BENCHMARK(BM_collect_five_category_pages)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    AppPaths::setAppFolderForTests(folder.path());
    ConfigDefaults::reset();
    CommonKor kit;
    MessageBoxes::setTestMode(true);
    DemoSiteFixture site;
    if (!site.isRunning())
        return 1;
    site->setDelay(100);
    g_site = &site;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
