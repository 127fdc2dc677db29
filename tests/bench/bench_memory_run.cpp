// Long run: the enumerated grab run over 50 ticked demo products with main/waitsec 0 for a number of
// applies (default 3000, first argument or --applies=N), with a logged-in driver against the demo site,
// every apply recorded in a history file of the temporary folder (its record count is printed).
// Samples the program's private memory (/proc/self/smaps_rollup: Private_Dirty, Private_Clean,
// Anonymous) and the PSS of the whole process tree (the web engine's helpers included) and prints them
// at the start, middle and end. Exits 1 when the program's Private_Dirty grows by more than 2 MB between
// the second tenth of the run and the last tenth (or when the history holds fewer records than applies). Private_Clean
// is shown but not judged: it is mostly pages of the program's libraries, which come and go with the system's page
// cache. Too long for the test suite: run it by hand.

#include "DemoCatalog.h"
#include "support/RunTrigger.h"
#include "DemoSite.h"
#include "ProcessMemory.h"
#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "history/ApplyHistory.h"
#include "kit/AppServices.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cstdio>
#include <vector>

namespace {

constexpr double kAllowedGrowthKb = 2 * 1024;
constexpr int kRows = 50;

struct Sample
{
    int applies = 0;
    double seconds = 0;
    qint64 dirtyKb = 0; // this process: Private_Dirty
    qint64 cleanKb = 0; // this process: Private_Clean
    qint64 anonKb = 0; // this process: Anonymous
    qint64 treePssKb = 0; // this process and its helpers
    int processes = 0;
};

Sample sample(int applies, const QElapsedTimer& clock)
{
    Sample s;
    s.applies = applies;
    s.seconds = clock.elapsed() / 1000.0;
    s.dirtyKb = ProcessMemory::rollupKb(getpid(), {"Private_Dirty:"});
    s.cleanKb = ProcessMemory::rollupKb(getpid(), {"Private_Clean:"});
    s.anonKb = ProcessMemory::rollupKb(getpid(), {"Anonymous:"});
    const std::vector<qint64> tree = ProcessMemory::processTree();
    s.processes = int(tree.size());
    for (qint64 pid : tree)
        s.treePssKb += ProcessMemory::rollupKb(pid, {"Pss:"});
    return s;
}

void print(const char* label, const Sample& s)
{
    std::printf("%-6s applies %5d  %7.1f s  private dirty %7.1f MB  clean %7.1f MB  anonymous %7.1f MB  "
                "tree PSS %7.1f MB (%d processes)\n",
        label, s.applies, s.seconds, s.dirtyKb / 1024.0, s.cleanKb / 1024.0, s.anonKb / 1024.0, s.treePssKb / 1024.0,
        s.processes);
    std::fflush(stdout);
}

double meanKb(const std::vector<Sample>& samples, int fromApplies, int toApplies, qint64 Sample::*field)
{
    double total = 0;
    int count = 0;
    for (const Sample& s : samples) {
        if (s.applies >= fromApplies && s.applies <= toApplies) {
            total += double(s.*field);
            ++count;
        }
    }
    return count ? total / count : 0;
}

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int appliesWanted(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--applies=")))
            arg = arg.mid(10);
        bool ok = false;
        const int value = arg.toInt(&ok);
        if (ok && value > 0)
            return value;
    }
    return 3000;
}

} // namespace

int main(int argc, char** argv)
{
    const int wanted = appliesWanted(argc, argv);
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
    {
        QFile config(folder.filePath(QStringLiteral("tarvon.xdv")));
        if (!config.open(QIODevice::WriteOnly) || config.write("[main]\nwaitsec=0\nenum_jianlou=0\n") <= 0)
            return 1;
    }
    ConfigDefaults::reset();
    // The records go where the program keeps them: a history file of its own.
    const QString historyPath = folder.filePath(ApplyHistory::fileName());
    if (!ApplyHistory::instance()->open(historyPath)) {
        std::fprintf(stderr, "history file did not open\n");
        return 1;
    }
    AppServices::adopt(new CommonKor);
    MessageBoxes::setTestMode(true);
    G_WAIT_SEC = 0;

    DemoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "demo site did not start\n");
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
    // The driver logged in above is the account's login.
    AccountSession::instance()->adoptDrivers({driver}, QStringLiteral("demo"));
    // Only the configured site's links become rows.
    G_ALL_GOODS_URL = site.listUrl();

    // 50 rows: the catalog's products, and again with a query added to their links when it has fewer.
    QList<const DemoProduct*> products;
    for (const DemoProduct& product : site.catalog().products())
        products.append(&product);
    EnumQiangPage page;
    ProductRowModel* rows = page.model();
    for (int copy = 0; rows->rowCount() < kRows && copy < 5; ++copy) {
        QByteArray list = DemoCatalog::listPage(site.baseUrl().toString(), QStringLiteral("长跑"), products, 1, 1);
        if (copy > 0)
            list.replace(".html", ".html?copy=" + QByteArray::number(copy));
        page.parseListPage(QString::fromUtf8(list));
    }
    if (rows->rowCount() > kRows)
        rows->removeRows(kRows, rows->rowCount() - kRows);
    page.slotQuanXuan();
    std::printf("%d ticked products, %d applies\n", rows->rowCount(), wanted);
    if (rows->rowCount() == 0) {
        std::fprintf(stderr, "no rows to apply for\n");
        return 1;
    }

    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    int applies = 0;
    samples.push_back(sample(0, clock));
    print("start", samples.back());
    const int every = std::max(1, wanted / 100);
    QObject::connect(page.grabRun(), &GrabRunEngine::applyResult, [&] {
        ++applies;
        // The demo site runs in this process and lists every request it answered: emptied as the
        // run goes, so that what grows is the program's own.
        if (applies % 100 == 0)
            site.resetRequests();
        if (applies % every == 0 || applies == wanted)
            samples.push_back(sample(applies, clock));
        if (applies == wanted / 2)
            print("middle", samples.back());
        if (applies >= wanted)
            page.pauseRunNow();
    });
    page.slotQiangGou();
    // As long as the applies take: about a quarter of a second each.
    waitForRunEnd(page.grabRun(), std::numeric_limits<int>::max());
    print("end", samples.back());

    const double second = meanKb(samples, wanted / 10, wanted * 2 / 10, &Sample::dirtyKb);
    const double last = meanKb(samples, wanted * 9 / 10, wanted, &Sample::dirtyKb);
    const double growth = last - second;
    std::printf("private dirty, second tenth %.1f MB, last tenth %.1f MB: growth %.2f MB (allowed %.1f MB)\n",
        second / 1024.0, last / 1024.0, growth / 1024.0, kAllowedGrowthKb / 1024.0);
    const double pssSecond = meanKb(samples, wanted / 10, wanted * 2 / 10, &Sample::treePssKb);
    const double pssLast = meanKb(samples, wanted * 9 / 10, wanted, &Sample::treePssKb);
    std::printf("tree PSS, second tenth %.1f MB, last tenth %.1f MB: growth %.2f MB\n", pssSecond / 1024.0,
        pssLast / 1024.0, (pssLast - pssSecond) / 1024.0);
    ApplyHistory::instance()->flush();
    const qint64 recorded = ApplyHistory::instance()->count(ApplyFilter());
    std::printf("history file %s: %lld records for %d applies\n", qPrintable(historyPath), recorded, applies);
    const double perApply = 1024.0 / std::max(1, applies);
    std::printf("per apply over the run: private dirty %.0f bytes, anonymous %.0f bytes, tree PSS %.0f bytes\n",
        (samples.back().dirtyKb - samples.front().dirtyKb) * perApply,
        (samples.back().anonKb - samples.front().anonKb) * perApply,
        (samples.back().treePssKb - samples.front().treePssKb) * perApply);
    WebBrowserClick::destroyAll();
    site.stop();
    ApplyHistory::instance()->close();
    return growth > kAllowedGrowthKb || recorded < applies ? 1 : 0;
}
