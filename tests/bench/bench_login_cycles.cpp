// Logins and logouts through the real login panel against the demo site, one after the other
// (default 20 cycles, --cycles=N), ending logged in. Counters: login_ms, the mean time from the
// click on 登录 to "状态:已登录" (login_ms_max the longest), and after the cycles the web engine's
// renderers and the growth of the process tree's PSS since the first login. Exits 1 when more
// than one renderer is left or the tree grew by more than 20 MB. Too long for the test suite: run
// it by hand.

#include "DemoSite.h"
#include "ProcessMemory.h"
#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/AppPaths.h"
#include "kit/AppServices.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"
#include "ui/CLoginWeb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr double kAllowedGrowthMb = 20;

// BENCH_TRACE=1 prints the program's own log lines with the time they were written, to see where a
// login's time goes.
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

// --cycles=N, taken out of the arguments before the benchmark library reads them.
int takeCycles(int* argc, char** argv)
{
    int cycles = 20;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--cycles="))) {
            bool ok = false;
            const int value = arg.mid(9).toInt(&ok);
            if (ok && value > 0)
                cycles = value;
            continue;
        }
        argv[kept++] = argv[i];
    }
    *argc = kept;
    return cycles;
}

QPushButton* button(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = takeCycles(&argc, argv);
    Platform::prepareProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);

    QTemporaryDir folder;
    AppPaths::setAppFolderForTests(folder.path());
    AppPaths::setAppDataBaseForTests(folder.filePath(QStringLiteral("data")));
    QDir().mkpath(folder.filePath(QStringLiteral("data/TarVon")));
    ConfigDefaults::reset();
    AppServices::adopt(new CommonKor);
    MessageBoxes::setTestMode(true);
    DemoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "demo site did not start\n");
        return 1;
    }
    G_LOGIN_URL = site.loginUrl();

    int exitCode = 0;
    {
        CLoginWeb panel;
        panel.findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(QStringLiteral("demo"));
        panel.findChild<QLineEdit*>(QStringLiteral("passwdEdit"))->setText(QStringLiteral("demo123"));
        QLabel* status = panel.findChild<QLabel*>(QStringLiteral("statusLabel"));
        const QString done = QStringLiteral("<font color='yellow'>状态:已登录</font>");
        // The label is set by the panel's own slot, which comes before this one. The login is waited
        // for in an event loop: QTest::qWait's sleeps would hold the web engine's work back.
        QElapsedTimer clock;
        double loginMs = -1;
        QEventLoop loop;
        QObject::connect(AccountSession::instance(), &AccountSession::stateChanged, &panel, [&] {
            if (clock.isValid() && loginMs < 0 && status->text() == done) {
                loginMs = clock.nsecsElapsed() / 1e6;
                loop.quit();
            }
        });
        auto login = [&] {
            loginMs = -1;
            clock.start();
            button(&panel, QStringLiteral("登录"))->click();
            if (loginMs < 0) {
                QTimer::singleShot(60000, &loop, &QEventLoop::quit);
                loop.exec();
            }
            return loginMs;
        };

        auto cycle = [&](benchmark::State& state) {
            for (auto _ : state) {
                std::vector<double> times;
                const double first = login();
                if (first < 0) {
                    state.SkipWithError("login failed");
                    return;
                }
                times.push_back(first);
                const qint64 firstKb = ProcessMemory::treePssKb();
                for (int n = 1; n < cycles; ++n) {
                    button(&panel, QStringLiteral("退出登录"))->click();
                    const double ms = login();
                    if (ms < 0) {
                        state.SkipWithError("a later login failed");
                        return;
                    }
                    times.push_back(ms);
                }
                // Retired browsers go once their last operation is over; their renderers a moment later.
                (void)QTest::qWaitFor(
                    [] { return WebBrowserClick::alive().size() == 1 && ProcessMemory::renderers() <= 1; }, 30000);
                QTest::qWait(2000);
                const double growthMb = (ProcessMemory::treePssKb() - firstKb) / 1024.0;
                const int renderers = ProcessMemory::renderers();
                state.counters["login_ms"] = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
                state.counters["login_ms_max"] = *std::max_element(times.begin(), times.end());
                state.counters["logins"] = double(times.size());
                state.counters["renderers"] = renderers;
                state.counters["tree_growth_mb"] = growthMb;
                if (renderers > 1 || growthMb > kAllowedGrowthMb)
                    exitCode = 1;
            }
        };
        benchmark::RegisterBenchmark("LoginCycles", cycle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    WebBrowserClick::destroyAll();
    return exitCode;
}
