// Cutting one product page into the custom-link row's fields, and building the custom-link page with
// 20 stored links from the demo site (one page and one picture fetch per link).

#include "DemoCatalog.h"
#include "support/DemoSiteFixture.h"

#include "config/ConfigValues.h"
#include "grab/ProductDetail.h"
#include "grab/ZiLinkStore.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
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

void BM_ZiQiangPage_load20(benchmark::State& state)
{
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
    for (int i = 0; i < 20; ++i)
        ZiLinkStore(QStringLiteral("tbProduct")).insert(site->productUrl(ids.at(i)));
    for (auto _ : state) {
        ZiQiangPage page;
        if (page.table()->rowCount() != 20) {
            state.SkipWithError("the page did not list the 20 links");
            break;
        }
    }
    state.SetItemsProcessed(20 * state.iterations());
}
BENCHMARK(BM_ZiQiangPage_load20)->Unit(benchmark::kMillisecond)->Iterations(5);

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
