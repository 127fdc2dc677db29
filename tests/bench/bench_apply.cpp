// Applies for 10 demo products with a logged-in driver and reports what the driver adds to each
// apply: wall time minus the page's own load time minus the fixed 250 ms after the click, and the
// CPU time of the program and of the web engine's helper processes as shares of the wall time.
// Two cases in one run: the product pictures answering at once, and answering BENCH_IMAGE_DELAY_MS
// late (300 ms unless set), as a busy picture server does at a launch minute; the second reports
// how much longer its applies took than the first's (wall_vs_at_once_ms). longest_stall_ms is the GUI
// thread's longest gap between event-loop turns during the ten applies.

#include "DemoSite.h"
#include "StallMeter.h"
#include "browser/BrowserControl.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/Platform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr double kAfterClickMs = 250.0;

double ownCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// CPU time of every descendant process (the engine's helpers), from /proc.
double helperCpuMs()
{
    struct Proc
    {
        qint64 pid, ppid;
        double ms;
    };
    std::vector<Proc> all;
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        // After the name: state ppid ... utime (12th) stime (13th).
        all.push_back({pid, fields.at(1).toLongLong(), (fields.at(11).toDouble() + fields.at(12).toDouble()) * tick});
    }
    std::vector<qint64> family {qint64(getpid())};
    double total = 0;
    for (bool grown = true; grown;) {
        grown = false;
        for (const Proc& proc : all) {
            if (std::find(family.begin(), family.end(), proc.ppid) != family.end()
                && std::find(family.begin(), family.end(), proc.pid) == family.end()) {
                family.push_back(proc.pid);
                total += proc.ms;
                grown = true;
            }
        }
    }
    return total;
}

double mean(const std::vector<double>& values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// BENCH_TRACE=1 prints the driver's own log lines with the time they were written, to see where an
// apply's time goes.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    static const bool trace = qEnvironmentVariableIntValue("BENCH_TRACE") == 1;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    if (trace)
        std::fprintf(stderr, "%9.2f %s\n", clock.nsecsElapsed() / 1e6, qPrintable(message));
    else if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    Platform::prepareProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);

    DemoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "demo site did not start\n");
        return 1;
    }
    G_WAIT_SEC = 0;
    auto* driver = new WebBrowserClick;
    bool loggedIn = false;
    QObject::connect(driver, &WebBrowserClick::sigLoginSucess, [&] { loggedIn = true; });
    driver->setLoginUrl(site.loginUrl());
    driver->login(QStringLiteral("demo"), QStringLiteral("demo123"));
    (void)QTest::qWaitFor([&] { return loggedIn; }, 60000);
    if (!loggedIn) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const QList<int> products = site.productIds().mid(0, 10);
    const int imageDelay = qEnvironmentVariableIsSet("BENCH_IMAGE_DELAY_MS")
        ? qEnvironmentVariableIntValue("BENCH_IMAGE_DELAY_MS")
        : 300;
    // One apply, from the request to its outcome (its signal); false when it did not click.
    auto applyOnce = [driver](const QString& url) {
        QSignalSpy finished(driver, &WebBrowserClick::applyFinished);
        return driver->clickApplyButton(url) && finished.wait(60000)
            && finished.first().first().value<ApplyOutcome>().clicked;
    };
    // The engine's first pages cost more than the later ones: one apply before either case.
    applyOnce(site.productUrl(site.productIds().at(10)));

    double atOnceWallMs = -1;
    auto applyTen = [&](benchmark::State& state, int pictureDelayMs) {
        for (int id : products)
            site.setAnswerDelay(QStringLiteral("/img/%1.png").arg(id), pictureDelayMs);
        for (auto _ : state) {
            std::vector<double> overhead, load, wall;
            const double cpuBefore = ownCpuMs();
            const double helpersBefore = helperCpuMs();
            StallMeter stalls;
            stalls.start();
            QElapsedTimer runClock;
            runClock.start();
            for (int id : products) {
                QElapsedTimer clock;
                clock.start();
                const bool clicked = applyOnce(site.productUrl(id));
                const double wallMs = clock.nsecsElapsed() / 1e6;
                const double loadMs = driver->browserControl()->loadDurationMs();
                if (!clicked || loadMs < 0) {
                    state.SkipWithError("apply failed");
                    return;
                }
                wall.push_back(wallMs);
                load.push_back(loadMs);
                overhead.push_back(wallMs - loadMs - kAfterClickMs);
                std::fprintf(stderr, "apply %3d: wall %7.1f ms, page load %6.1f ms, overhead %6.1f ms\n", id, wallMs,
                    loadMs, overhead.back());
            }
            const double runMs = runClock.nsecsElapsed() / 1e6;
            stalls.stop();
            state.counters["wall_ms"] = mean(wall);
            state.counters["load_ms"] = mean(load);
            state.counters["overhead_ms"] = mean(overhead);
            state.counters["overhead_max_ms"] = *std::max_element(overhead.begin(), overhead.end());
            state.counters["cpu_program"] = (ownCpuMs() - cpuBefore) / runMs;
            state.counters["cpu_engine"] = (helperCpuMs() - helpersBefore) / runMs;
            state.counters["longest_stall_ms"] = stalls.longestStallMs();
            state.counters["picture_delay_ms"] = pictureDelayMs;
            if (pictureDelayMs == 0)
                atOnceWallMs = mean(wall);
            else if (atOnceWallMs >= 0)
                state.counters["wall_vs_at_once_ms"] = mean(wall) - atOnceWallMs;
        }
    };
    benchmark::RegisterBenchmark(
        "ApplyTenProducts/pictures_at_once", [&](benchmark::State& state) { applyTen(state, 0); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        "ApplyTenProducts/pictures_late", [&](benchmark::State& state) { applyTen(state, imageDelay); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WebBrowserClick::destroyAll();
    site.stop();
    return 0;
}
