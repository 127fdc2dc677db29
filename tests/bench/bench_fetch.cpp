#include "kit/CommonKor.h"
#include "support/DemoSiteFixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

DemoSiteFixture* g_site = nullptr;
CommonKor* g_kit = nullptr;

// One list page over loopback HTTP, with a fresh manager per call as the program does it.
void BM_getUrlHtml_listPage(benchmark::State& state)
{
    const QString url = g_site->site().listUrl() + QStringLiteral("?p=1");
    for (auto _ : state)
        benchmark::DoNotOptimize(g_kit->getUrlHtml(url));
}
BENCHMARK(BM_getUrlHtml_listPage)->Unit(benchmark::kMillisecond);

void BM_getUrlPixmap_thumbnail(benchmark::State& state)
{
    const QString url = g_site->site().imageUrl(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(g_kit->getUrlPixmap(url));
}
BENCHMARK(BM_getUrlPixmap_thumbnail)->Unit(benchmark::kMillisecond);

// Wall time against processor time: the wait must sleep in its event loop, not spin.
void BM_waitMsec_250(benchmark::State& state)
{
    for (auto _ : state)
        g_kit->waitMsec(250);
}
BENCHMARK(BM_waitMsec_250)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DemoSiteFixture site;
    if (!site.isRunning())
        return 1;
    CommonKor kit;
    g_site = &site;
    g_kit = &kit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
