// Cutting one product page into the custom-link row's fields, and building the custom-link page with
// 50 and with 1,000 stored links from the demo site, every answer delayed by 100 ms: window_ms is
// construction until the page is on screen, filled_ms until every row shows its own page's title and
// picture, bound_ratio filled_ms over the six-connection bound (two requests per link, six at a time),
// cpu_ms_per_link the GUI thread's CPU time per link, longest_stall_ms the GUI thread's longest gap
// between event-loop turns once the window is on screen.

#include "DemoCatalog.h"
#include "StallMeter.h"
#include "support/DemoSiteFixture.h"

#include "config/ConfigValues.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppServices.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "run/ProductRowModel.h"
#include "run/ZiLinkStore.h"
#include "site/ProductDetail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

namespace {

void BM_ProductDetail_parse(benchmark::State& state)
{
    static const DemoCatalog catalog;
    const DemoProduct& product = catalog.products().first();
    const QString page = QString::fromUtf8(
        DemoCatalog::productPage(QStringLiteral("http://127.0.0.1:9"), product, product.caption, false));
    for (auto _ : state) {
        const ProductDetail detail = ProductDetail::parse(QStringLiteral("http://127.0.0.1:9/item/1.html"), page);
        benchmark::DoNotOptimize(detail);
        if (detail.title != product.title) {
            state.SkipWithError("the page did not give its title");
            break;
        }
    }
}
BENCHMARK(BM_ProductDetail_parse)->Unit(benchmark::kMicrosecond);

// The row carries its own product's title and a picture.
bool rowFilled(const ZiQiangPage& page, int row, const QString& title)
{
    const ProductRowModel* model = page.model();
    if (row >= model->rowCount())
        return false;
    const ProductRow& product = model->row(row);
    return product.title == title && !product.thumbnail.isNull();
}

bool allFilled(const ZiQiangPage& page, const QStringList& titles)
{
    if (page.model()->rowCount() != titles.size())
        return false;
    for (int row = 0; row < titles.size(); ++row) {
        if (!rowFilled(page, row, titles.at(row)))
            return false;
    }
    return true;
}

// CPU time of the calling thread: the GUI thread's own share, without the site's and the network's threads.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

constexpr int kAnswerDelayMs = 100;

// The page with state.range(0) stored links, each a product of its own.
void BM_ZiQiangPage_load(benchmark::State& state)
{
    const int links = int(state.range(0));
    DemoSiteFixture site(qMax(links, DemoCatalog::kDefaultProducts));
    QTemporaryDir dir;
    AppPaths::setAppFolderForTests(dir.path());
    ConfigDefaults::reset();
    // Stored links are checked against the configured site before they are fetched.
    G_ALL_GOODS_URL = site->listUrl();
    MessageBoxes::setTestMode(true);
    if (!G_COMMON)
        AppServices::adopt(new CommonKor);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(dir.filePath(QStringLiteral("links.db")));
        db.open();
        QSqlQuery(QStringLiteral("create table tbProduct(mid integer primary key autoincrement,murl vchar)"));
        db.transaction();
        const QList<int> ids = site->productIds();
        for (int i = 0; i < links; ++i)
            ZiLinkStore(QStringLiteral("tbProduct")).insert(site->productUrl(ids.at(i)));
        db.commit();
    }
    QStringList titles;
    for (const int id : site->productIds().mid(0, links))
        titles << site->catalog().product(id)->title;
    site->setDelay(kAnswerDelayMs);

    double windowMs = 0;
    double filledMs = 0;
    double cpuMs = 0;
    double longestStallMs = 0;
    for (auto _ : state) {
        const double cpuBefore = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        ZiQiangPage page;
        page.resize(1000, 500);
        page.show();
        QApplication::processEvents();
        windowMs += double(clock.nsecsElapsed()) / 1e6;
        // From the window on screen to the last row filled: building the window is window_ms.
        StallMeter stalls;
        stalls.start();
        QEventLoop loop;
        QTimer poll;
        // Rows fill roughly in order: each poll goes on from the first row that was not filled, so
        // polling costs next to nothing; the last check looks at every row again.
        int firstMissing = 0;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            while (firstMissing < titles.size() && rowFilled(page, firstMissing, titles.at(firstMissing)))
                ++firstMissing;
            if ((firstMissing == titles.size() && allFilled(page, titles)) || clock.elapsed() > 300000)
                loop.quit();
        });
        poll.start(25);
        if (!allFilled(page, titles))
            loop.exec();
        filledMs += double(clock.nsecsElapsed()) / 1e6;
        stalls.stop();
        cpuMs += threadCpuMs() - cpuBefore;
        longestStallMs = qMax(longestStallMs, stalls.longestStallMs());
        if (!allFilled(page, titles)) {
            state.SkipWithError("the rows were not filled within five minutes");
            break;
        }
    }
    const double rounds = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    // Two requests per link (page and picture), six at a time to the one host.
    const double boundMs = 2.0 * links * kAnswerDelayMs / 6.0;
    state.counters["links"] = links;
    state.counters["window_ms"] = windowMs / rounds;
    state.counters["filled_ms"] = filledMs / rounds;
    state.counters["bound_ratio"] = filledMs / rounds / boundMs;
    state.counters["cpu_ms_per_link"] = cpuMs / rounds / links;
    state.counters["longest_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_ZiQiangPage_load)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZiQiangPage_load)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The page writes six diagnostic lines per row; they are not what is measured.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
