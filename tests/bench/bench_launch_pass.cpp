// One pass of a run over 20 ticked products of the demo site, with 1, 5 and 20 applies in flight
// (同时申请商品数): how soon every product is clicked after the run's start. A logged-in driver, the
// account's applies and the run engine with the custom-link tab's rules (no pause before the first
// pass). Counters, each from the run's start:
//   first_click_ms  the return of the first product's click
//   last_click_ms   the return of the last product's click
//   pass_ms         the last outcome of the pass (its 250 ms after the click included)
//   tree_pss_mb     the PSS of the whole process tree (the web engine's helpers included) after it
//   tree_private_mb the tree's private memory, which other programs mapping the same libraries do not move
//   renderers       the web engine's renderer processes
//   site_peak_requests  the most requests the site was answering at once during the pass
// The pages are made, and have loaded the site, in a pass before the measured one.

#include "DemoSite.h"
#include "ProcessMemory.h"
#include "ShortCase.h"
#include "accounts/AccountSession.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/Platform.h"
#include "run/AccountApplies.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "run/ZiRunRules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kProducts = 20;

QElapsedTimer g_runClock;
double g_firstClickMs = -1;
double g_lastClickMs = -1;

// The apply's log line after its click script returned marks the click.
void clickHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // BENCH_TRACE=1: every log line with its time, to see where a pass's time goes.
    static const bool trace = qEnvironmentVariableIntValue("BENCH_TRACE") == 1;
    if (trace && g_runClock.isValid())
        std::fprintf(stderr, "%9.2f %s\n", g_runClock.nsecsElapsed() / 1e6, qPrintable(message));
    if (message.startsWith(QLatin1String("startClick_")) && g_runClock.isValid()) {
        const double ms = g_runClock.nsecsElapsed() / 1e6;
        if (g_firstClickMs < 0)
            g_firstClickMs = ms;
        g_lastClickMs = ms;
    } else if (type != QtDebugMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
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
    qInstallMessageHandler(clickHandler);

    DemoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "demo site did not start\n");
        return 1;
    }
    // BENCH_SITE_DELAY=<ms>: every answer that late, as over a network; site_peak_requests then
    // shows how many requests the pages send at once (on loopback each is answered before the next).
    site.setDelay(qEnvironmentVariableIntValue("BENCH_SITE_DELAY"));
    G_ALL_GOODS_URL = site.listUrl();
    G_WAIT_SEC = 0;
    const QList<int> products = site.productIds().mid(0, kProducts);
    if (products.size() < kProducts) {
        std::fprintf(stderr, "the demo site has fewer than %d products\n", kProducts);
        return 1;
    }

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
    AccountSession::instance()->adoptDrivers({driver}, QStringLiteral("demo"));

    ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
    QList<ProductRow> rows;
    for (int id : products) {
        ProductRow row;
        row.title = QStringLiteral("商品%1").arg(id);
        row.link = site.productUrl(id);
        row.checked = true;
        rows.append(row);
    }
    model.appendRows(rows);
    ZiRunRules rules(&model);
    AccountApplies applies;
    GrabRunEngine engine(QStringLiteral("zi"), &rules, &model, &applies, nullptr);

    // One pass of the run; false when it did not end or did not click every product.
    int outcomes = 0;
    double passMs = -1;
    QObject::connect(&engine, &GrabRunEngine::applyResult, [&](const QPersistentModelIndex&, const ApplyOutcome& o) {
        if (o.clicked && ++outcomes == kProducts)
            passMs = g_runClock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&engine, &GrabRunEngine::passStarted, [&](int pass) {
        if (pass == 2)
            engine.requestPause();
    });
    auto onePass = [&] {
        outcomes = 0;
        passMs = -1;
        g_firstClickMs = g_lastClickMs = -1;
        site.resetPeakRequestsInFlight();
        g_runClock.start();
        // Waited for in an event loop of its own: the engine's waits are the loop's timers.
        QEventLoop loop;
        QObject::connect(&engine, &GrabRunEngine::runEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (engine.start() != GrabRunEngine::Start::Started)
            return false;
        loop.exec();
        g_runClock.invalidate();
        return !engine.isRunning() && outcomes == kProducts;
    };

    auto pass = [&](benchmark::State& state) {
        G_PARALLEL_APPLIES = int(state.range(0));
        // The pages are made and have loaded the site before the measured pass.
        if (!onePass()) {
            state.SkipWithError("warming pass failed");
            return;
        }
        for (auto _ : state) {
            if (!onePass()) {
                state.SkipWithError("pass failed");
                return;
            }
        }
        state.counters["pass_ms"] = passMs;
        state.counters["first_click_ms"] = g_firstClickMs;
        state.counters["last_click_ms"] = g_lastClickMs;
        state.counters["tree_pss_mb"] = ProcessMemory::treePssKb() / 1024.0;
        state.counters["tree_private_mb"] = ProcessMemory::treePrivateKb() / 1024.0;
        state.counters["renderers"] = ProcessMemory::renderers();
        state.counters["site_peak_requests"] = site.peakRequestsInFlight();
        if (qEnvironmentVariableIntValue("BENCH_PROCESSES") == 1) {
            for (qint64 pid : ProcessMemory::processTree())
                std::fprintf(stderr, "  %lld pss %lld kB private %lld kB %s\n", pid,
                    ProcessMemory::rollupKb(pid, {"Pss:"}),
                    ProcessMemory::rollupKb(pid, {"Private_Clean:", "Private_Dirty:"}),
                    ProcessMemory::commandLine(pid).replace('\0', ' ').left(100).constData());
        }
        std::fprintf(stderr, "%d in flight: first click %.0f ms, last click %.0f ms, pass %.0f ms\n",
            int(state.range(0)), g_firstClickMs, g_lastClickMs, passMs);
    };
    auto* registered = benchmark::RegisterBenchmark("LaunchPass", pass);
    if (benchShortCase())
        registered->Arg(5);
    else
        registered->Arg(1)->Arg(5)->Arg(20);
    registered->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AccountSession::instance()->reset();
    WebBrowserClick::destroyAll();
    return 0;
}
