// Wall time of a collection from the demo site with thumbnails, every answer delayed by 100 ms:
// one request at a time against six at a time to the host, in one run; longest_stall_ms is the GUI
// thread's longest gap between event-loop turns during the six-at-a-time collection. BENCH_SHORT=1:
// one round of pages 1 to 5 instead of two.

#include "ShortCase.h"
#include "StallMeter.h"
#include "support/DemoSiteFixture.h"

#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

DemoSiteFixture* g_site = nullptr;
DemoSiteFixture* g_largeSite = nullptr; // 1,000 products: the whole list has 50 pages

// Runs the same collection on a fresh page one request at a time and then with six at a time to the
// host, and reports both wall times and their ratio. The reported time is the parallel one.
void collectBothWays(
    benchmark::State& state, const std::function<void(EnumQiangPage&)>& collect, DemoSiteFixture* site = g_site)
{
    double serialMs = 0;
    double parallelMs = 0;
    qint64 rows = 0;
    qint64 requests = 0;
    int peak = 0;
    double longestStallMs = 0;
    for (auto _ : state) {
        for (const int perHost : {1, 6}) {
            EnumQiangPage page(nullptr);
            page.setRequestsPerHost(perHost);
            site->resetRecords();
            StallMeter stalls;
            stalls.start();
            QElapsedTimer clock;
            clock.start();
            collect(page);
            // The click returns at once; the collection ends when every page and picture is in.
            QEventLoop collected;
            QObject::connect(&page, &EnumQiangPage::collectionFinished, &collected, &QEventLoop::quit);
            if (page.isCollecting())
                collected.exec();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            stalls.stop();
            if (perHost == 1) {
                serialMs += ms;
                continue;
            }
            parallelMs += ms;
            state.SetIterationTime(ms / 1000.0);
            rows += page.model()->rowCount();
            requests += site->site().requestedPaths().size();
            peak = qMax(peak, site->site().peakRequestsInFlight());
            longestStallMs = qMax(longestStallMs, stalls.longestStallMs());
        }
    }
    const double rounds = double(state.iterations());
    state.counters["serial_ms"] = serialMs / rounds;
    state.counters["parallel_ms"] = parallelMs / rounds;
    state.counters["speedup"] = parallelMs > 0 ? serialMs / parallelMs : 0;
    state.counters["rows"] = double(rows) / rounds;
    state.counters["requests"] = double(requests) / rounds;
    state.counters["peak_in_flight"] = peak;
    state.counters["longest_stall_ms"] = longestStallMs;
}

// Pages 1 to 5 of the whole list (the demo site lists three pages; 4 and 5 come back empty).
void BM_collect_list_pages_1_to_5(benchmark::State& state)
{
    G_ALL_GOODS_URL = g_site->site().listUrl();
    collectBothWays(state, [](EnumQiangPage& page) {
        page.fromPageEdit()->setText(QStringLiteral("1"));
        page.toPageEdit()->setText(QStringLiteral("5"));
        page.collectButton()->click();
    });
}
BENCHMARK(BM_collect_list_pages_1_to_5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchShortCase() ? 1 : 2)
    ->UseManualTime();

// Five full pages: page 1 of five categories, one collection each.
void BM_collect_five_category_pages(benchmark::State& state)
{
    G_ALL_GOODS_URL = g_site->site().categoryListBase();
    collectBothWays(state, [](EnumQiangPage& page) {
        for (int category = 1; category <= 5; ++category) {
            page.categoryGroup()->button(category)->click();
            page.collectButton()->click();
        }
    });
}
BENCHMARK(BM_collect_five_category_pages)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// Pages 1 to 50 of the whole list of a 1,000-product catalogue: 1,000 products, and a thumbnail for
// each row kept, in one collection. One request at a time takes over a minute, so it runs once.
void BM_collect_fifty_pages(benchmark::State& state)
{
    G_ALL_GOODS_URL = g_largeSite->site().listUrl();
    collectBothWays(
        state,
        [](EnumQiangPage& page) {
            page.fromPageEdit()->setText(QStringLiteral("1"));
            page.toPageEdit()->setText(QStringLiteral("50"));
            page.collectButton()->click();
        },
        g_largeSite);
    // Rows are the products the list cutting keeps (ended activities are left out), fewer than 1,000.
    if (state.counters["rows"] < 500)
        state.SkipWithError("the collection brought too few rows");
}
BENCHMARK(BM_collect_fifty_pages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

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
    DemoSiteFixture largeSite(1000);
    if (!largeSite.isRunning())
        return 1;
    largeSite->setDelay(100);
    g_largeSite = &largeSite;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
