/*
 * Times TextCut::getSubStr and ListCutRules::cutPage on one list page built in memory from
 * DemoCatalog, so no running site takes part. The page and its first product block are built on
 * first use, kept in function-local statics and shared by reference, which keeps their cost out of
 * the timed loops. The getSubStr cases differ in how much text is searched; the last benchmark
 * cuts the whole page into fields.
 */
#include "DemoCatalog.h"
#include "kit/ListCutRules.h"
#include "kit/TextCut.h"

#include <benchmark/benchmark.h>

namespace {

// One 20-product page exactly as the demo site serves /list?p=1.
const QString& listPage()
{
    static const QString page = [] {
        static const DemoCatalog catalog;
        const auto products = catalog.list(QStringLiteral("list"), QString(), QString(), false).mid(0, 20);
        return QString::fromUtf8(DemoCatalog::listPage(QStringLiteral("http://127.0.0.1:8080"),
                                                       QStringLiteral("全部商品"), products, 1, 3));
    }();
    return page;
}

const QString& firstBlock()
{
    // Part 0 of the split is the text before the first marker, so part 1 starts right after that
    // marker and ends at the next one. A page without the marker would have no part 1.
    static const QString block = listPage().split(QStringLiteral("goodsShow-tit")).at(1);
    return block;
}

void BM_getSubStr_blockTitle(benchmark::State& state)
{
    const QString& block = firstBlock();
    const QString start = QStringLiteral("title=\"");
    const QString end = QStringLiteral("\">");
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCut::getSubStr(block, start, end));
}
BENCHMARK(BM_getSubStr_blockTitle);

// Whole page searched, marker near the end.
void BM_getSubStr_pageLastMarker(benchmark::State& state)
{
    const QString& page = listPage();
    const QString start = QStringLiteral("class=\"pager\">");
    const QString end = QStringLiteral("</div>");
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCut::getSubStr(page, start, end));
}
BENCHMARK(BM_getSubStr_pageLastMarker);

// Whole page searched for a marker that is not there.
void BM_getSubStr_pageMissing(benchmark::State& state)
{
    const QString& page = listPage();
    const QString start = QStringLiteral("no-such-marker");
    const QString end = QStringLiteral("</div>");
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCut::getSubStr(page, start, end));
}
BENCHMARK(BM_getSubStr_pageMissing);

// A 20-product page cut into blocks and fields by the list rules.
void BM_cutListPage(benchmark::State& state)
{
    const QString& page = listPage();
    qsizetype products = 0;
    for (auto _ : state) {
        const auto fields = ListCutRules::cutPage(page, false);
        products += fields.size();
        benchmark::DoNotOptimize(fields);
    }
    state.counters["bytes/page"] = double(page.toUtf8().size());
    // The total grows over all iterations, so it is divided by their number: 1,000 iterations of
    // 20 products give 20,000 / 1,000 = 20. Another figure than 20 means the rules and the page no
    // longer match.
    state.counters["products/page"] = double(products) / double(state.iterations());
}
BENCHMARK(BM_cutListPage);

} // namespace

BENCHMARK_MAIN();
