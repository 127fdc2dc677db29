// How close a daily start comes to the site's second: a site two minutes ahead of the machine, each
// iteration a schedule a few seconds ahead on the site's clock (measured before it, as before every
// daily start), the start's machine time put on the site's clock. Counters: the mean and the worst
// distance from the site's second (ms), the latest start (ms after it; negative: early) and the
// share of starts within 50 ms of the second. BENCH_SHORT=1: one start instead of eight.

#include "ShortCase.h"
#include "kit/Clock.h"
#include "run/DailySchedule.h"
#include "run/ScheduledStart.h"
#include "run/SiteClock.h"
#include "support/DemoSiteFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kSiteOffsetMs = 120000;
DemoSiteFixture* g_site = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void BM_scheduledStart_siteSecond(benchmark::State& state)
{
    g_site->site().setClockOffset(kSiteOffsetMs);
    SiteClock clock;
    clock.setProbeUrl(g_site->site().baseUrl());
    ScheduledStart start(&clock);
    double sum = 0;
    double worst = 0;
    double latest = -1e9;
    int starts = 0;
    int within = 0;
    for (auto _ : state) {
        const qint64 target = (Clock::nowMs() + kSiteOffsetMs + 8000) / 1000 * 1000;
        DailySchedule schedule;
        schedule.enabled = true;
        schedule.time = QDateTime::fromMSecsSinceEpoch(target).time();
        QEventLoop loop;
        qint64 firedOnSite = 0;
        auto connection = QObject::connect(&start, &ScheduledStart::fired, &loop, [&] {
            firedOnSite = start.firedAtMachineMs() + clock.offsetMs();
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        start.setSchedule(schedule);
        loop.exec();
        QObject::disconnect(connection);
        if (firedOnSite == 0) {
            state.SkipWithError("the daily start did not come");
            break;
        }
        const double off = double(firedOnSite - target);
        sum += std::abs(off);
        worst = std::max(worst, std::abs(off));
        latest = std::max(latest, off);
        ++starts;
        within += std::abs(off) <= 50 ? 1 : 0;
        // Off, so the next iteration plans afresh.
        schedule.enabled = false;
        start.setSchedule(schedule);
    }
    state.counters["mean_off_ms"] = starts > 0 ? sum / starts : 0;
    state.counters["worst_off_ms"] = worst;
    state.counters["latest_ms"] = latest;
    state.counters["within_50ms"] = starts > 0 ? double(within) / starts : 0;
}
BENCHMARK(BM_scheduledStart_siteSecond)->Unit(benchmark::kMillisecond)->Iterations(benchShortCase() ? 1 : 8);

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietHandler);
    QCoreApplication app(argc, argv);
    DemoSiteFixture site;
    if (!site.isRunning())
        return 1;
    g_site = &site;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
