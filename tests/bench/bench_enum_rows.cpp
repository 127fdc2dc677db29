// The enumerated tab's kept table at 40, 1,000 and 5,000 rows: the bytes made from the rows and read
// back (on the store's writer thread, and at start-up), the start-up's load into a model (on the GUI
// thread, once), and one tick's whole write until the file is on disk (on the writer thread; the GUI
// thread only hands over the shared rows). Counters: bytes, the file's size.

#include "config/ConfigValues.h"
#include "run/EnumRowStore.h"
#include "run/EnumRowsFile.h"
#include "run/ProductRowModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QList<ProductRow> rows(int count)
{
    QList<ProductRow> made;
    made.reserve(count);
    for (int i = 0; i < count; ++i) {
        ProductRow row;
        row.title = QStringLiteral("【试用】天然植物精华保湿面霜 50g 第%1号").arg(i);
        row.orderPrice = QStringLiteral("¥129.00");
        row.remaining = QString::number(i % 200);
        row.grabPrice = QStringLiteral("¥0.00");
        row.applyState = {QStringLiteral("正在抢购(第12次)"), ProductRowModel::resultColour(), true, QString()};
        row.productState = {QStringLiteral("我要抢购"), ProductRowModel::collectedColour(), false, QString()};
        row.link = QStringLiteral("http://www.tarvona.com/item/%1.html").arg(100000 + i);
        row.imageLink = QStringLiteral("http://img.tarvona.com/goods/%1_200x200.jpg").arg(100000 + i);
        row.checked = i % 3 == 0;
        made.append(row);
    }
    return made;
}

void sizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(40)->Arg(1000)->Arg(5000);
}

void BM_encode(benchmark::State& state)
{
    const EnumRowsFile::Contents contents {QDateTime::currentDateTime(), rows(int(state.range(0)))};
    QByteArray bytes;
    for (auto _ : state) {
        bytes = EnumRowsFile::encode(contents);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_encode)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_decode(benchmark::State& state)
{
    const QByteArray bytes = EnumRowsFile::encode({QDateTime::currentDateTime(), rows(int(state.range(0)))});
    for (auto _ : state) {
        const auto contents = EnumRowsFile::decode(bytes);
        if (!contents || contents->rows.size() != state.range(0)) {
            state.SkipWithError("the bytes did not read back");
            break;
        }
        benchmark::DoNotOptimize(contents);
    }
}
BENCHMARK(BM_decode)->Apply(sizes)->Unit(benchmark::kMillisecond);

// Start-up: the file read, checked and appended to the tab's model.
void BM_load(benchmark::State& state)
{
    ConfigDefaults::reset();
    QTemporaryDir dir;
    {
        QFile file(QDir(dir.path()).filePath(EnumRowStore::fileName()));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(EnumRowsFile::encode({QDateTime::currentDateTime(), rows(int(state.range(0)))})) < 0) {
            state.SkipWithError("no file");
            return;
        }
    }
    for (auto _ : state) {
        ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
        EnumRowStore store(&model, dir.path());
        const EnumRowStore::Loaded loaded = store.load();
        if (loaded.rows != state.range(0) || loaded.refusedLinks != 0) {
            state.SkipWithError("the rows did not come back");
            break;
        }
    }
}
BENCHMARK(BM_load)->Apply(sizes)->Unit(benchmark::kMillisecond);

// One tick changed and written: the model's change, the bytes made and the file replaced.
void BM_tickAndWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
    EnumRowStore store(&model, dir.path());
    store.load();
    model.appendRows(rows(int(state.range(0))));
    store.flush();
    bool checked = false;
    for (auto _ : state) {
        model.setChecked(1, checked = !checked);
        store.flush();
    }
    state.counters["bytes"] = double(QFileInfo(store.filePath()).size());
}
BENCHMARK(BM_tickAndWrite)->Apply(sizes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
