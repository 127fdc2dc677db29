// Cutting one product page into the custom-link row's fields, and building the custom-link page with
// 50 stored links from the demo site, every answer delayed by 100 ms: window_ms is construction until
// the page is on screen, filled_ms until every row shows its own page's title and picture.

#include "DemoCatalog.h"
#include "support/DemoSiteFixture.h"

#include "config/ConfigValues.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "run/ZiLinkStore.h"
#include "site/ProductDetail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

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

// Every row carries its own product's title and a picture.
bool allFilled(const ZiQiangPage& page, const QStringList& titles)
{
    const QTableWidget* table = page.table();
    if (table->rowCount() != titles.size())
        return false;
    for (int row = 0; row < titles.size(); ++row) {
        const QTableWidgetItem* title = table->item(row, ZiQiangPage::ColTitle);
        const auto* label = qobject_cast<const QLabel*>(table->cellWidget(row, ZiQiangPage::ColThumbnail));
        if (!title || title->text() != titles.at(row) || !label || label->pixmap().isNull())
            return false;
    }
    return true;
}

void BM_ZiQiangPage_load50(benchmark::State& state)
{
    constexpr int kLinks = 50;
    DemoSiteFixture site;
    QTemporaryDir dir;
    AppPaths::setAppFolderForTests(dir.path());
    ConfigDefaults::reset();
    MessageBoxes::setTestMode(true);
    if (!G_COMMON)
        new CommonKor;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(dir.filePath(QStringLiteral("links.db")));
        db.open();
        QSqlQuery(QStringLiteral("create table tbProduct(mid integer primary key autoincrement,murl vchar)"));
    }
    const QList<int> ids = site->productIds();
    QStringList titles;
    for (int i = 0; i < kLinks; ++i) {
        ZiLinkStore(QStringLiteral("tbProduct")).insert(site->productUrl(ids.at(i)));
        titles << site->catalog().product(ids.at(i))->title;
    }
    site->setDelay(100);

    double windowMs = 0;
    double filledMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ZiQiangPage page;
        page.resize(1000, 500);
        page.show();
        QApplication::processEvents();
        windowMs += double(clock.nsecsElapsed()) / 1e6;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (allFilled(page, titles) || clock.elapsed() > 120000)
                loop.quit();
        });
        poll.start(5);
        if (!allFilled(page, titles))
            loop.exec();
        filledMs += double(clock.nsecsElapsed()) / 1e6;
        if (!allFilled(page, titles)) {
            state.SkipWithError("the rows were not filled within two minutes");
            break;
        }
    }
    const double rounds = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["window_ms"] = windowMs / rounds;
    state.counters["filled_ms"] = filledMs / rounds;
    state.counters["links"] = kLinks;
}
BENCHMARK(BM_ZiQiangPage_load50)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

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
