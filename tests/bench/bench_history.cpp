// A year-sized run history: 1,000,000 records over 90 days (one prepared INSERT in one transaction),
// against an empty one. Counters (BM_History_firstStartAfterUpgrade has its own, see there):
//   start_ratio       program start to main window shown (the real program as a child on Xvfb), over
//                     the same with an empty history (BENCH_STARTS starts of each, default 9, taken
//                     in turn; their means without the slowest and the quickest);
//   tab_ms            the history tab shown and its first screen painted;
//   rss_growth_mb     resident memory added by showing the tab, over the same for the empty history;
//   export_s          all records exported to CSV; export_rss_mb its memory growth, progress_shown 1
//                     when the progress dialog came up, export_stall_ms the longest gap meanwhile;
//   longest_stall_ms  the GUI thread's longest gap while the tab is used (filters, scrolling) and a
//                     run writes records; sort_title_ms a sort by title over everything (not in the
//                     stall figure: the user asked for it), until its first rows are shown, and so for
//                     every column both ways (sort_<column>_ms, the longer way; sort_max_ms);
//   drag_middle_ms    the scroll bar dragged to the middle until the rows in sight are shown;
//                     drag_end_ms to the end, drag_top_ms back to the top, drag_middle_title_ms to
//                     the middle while sorted by title;
//   filter_state_ms   each state chosen in the filter until its first rows are shown (the longest),
//                     filter_state_middle_ms then dragged to the middle of its rows;
//   state_title_first_ms  each state chosen while sorted by title, and the title sort chosen while a
//                     state is chosen, until the first rows are shown (the longest; title_<state>_first_ms
//                     for each), state_title_middle_ms and state_title_end_ms dragged to the middle
//                     and the end of that state's rows.
// The bounds checked at the end (BenchBounds.h: a miss makes the exit status 1): start_ratio <= 1.1;
// tab, sorts and first rows of a filter <= 300 ms; drags <= 200 ms; longest_stall_ms <= 50,
// export_stall_ms <= 100.
// BENCH_RECORDS changes the count (BENCH_SHORT=1: 20,000); BENCH_SCREENSHOT=file.png saves a picture of the tab
// scrolled a third down. BENCH_HISTORY_LAYOUT=links puts the records in the links file as older versions kept them
// (with KORVEL_BIN_DIR and KORVEL_TEST_PROGRAM of an older build, for the figures before): then only start_ratio is
// measured. Built, not run by the test suite.

#include "BenchBounds.h"
#include "ShortCase.h"
#include "StallMeter.h"
#include "support/ChildProgram.h"
#include "support/XServer.h"

#include "config/ConfigValues.h"
#include "grab/ApplyHistoryPage.h"
#include "history/ApplyHistory.h"
#include "history/ApplyHistoryModel.h"
#include "kit/AppServices.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kDays = 90;

int recordCount()
{
    const int n = qEnvironmentVariableIntValue("BENCH_RECORDS");
    return n > 0 ? n : benchShortCase() ? 20000 : 1000000;
}

bool linksLayout()
{
    return qEnvironmentVariable("BENCH_HISTORY_LAYOUT") == QStringLiteral("links");
}

double rssMb()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// count records spread evenly over the last 90 days, states as a busy user's runs leave them.
bool fillHistory(const QSqlDatabase& db, int count, const QString& table)
{
    static const QStringList states = {QStringLiteral("还有机会"), QStringLiteral("即将上线"),
        QStringLiteral("活动结束"), QStringLiteral("已抢购"), QString()};
    static const int weights[] = {40, 20, 20, 10, 10};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 span = qint64(kDays - 1) * 24 * 3600 * 1000;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("begin")))
        return false;
    if (!query.prepare(QStringLiteral("insert into %1 (htime, haccount, htab, hurl, htitle, hcaption, hstate, "
                                      "hproduct, hpass) values (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .arg(table)))
        return false;
    for (int i = 0; i < count; ++i) {
        int pick = (i * 37) % 100;
        int state = 0;
        while (pick >= weights[state]) {
            pick -= weights[state];
            ++state;
        }
        const int product = i % 500;
        query.bindValue(0, now - span + span * qint64(i) / qMax(1, count));
        query.bindValue(1, QStringLiteral("demo"));
        query.bindValue(2, i % 3 ? QStringLiteral("枚举抢购") : QStringLiteral("自定义抢购"));
        query.bindValue(3, QStringLiteral("http://127.0.0.1:28451/item/%1.html").arg(product));
        query.bindValue(4, QStringLiteral("试用商品 %1 保湿面霜 50ml 限量版").arg(product));
        query.bindValue(5, QStringLiteral("我要抢购"));
        query.bindValue(6, QStringLiteral("正在抢购(第%1次)").arg(i % 20 + 1));
        query.bindValue(7, states.at(state));
        query.bindValue(8, i % 20 + 1);
        if (!query.exec()) {
            fprintf(stderr, "insert: %s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return query.exec(QStringLiteral("commit"));
}

// Writes the history into the child's data folder, in the layout of the program under test.
bool prepareData(const ChildProgram& child, int count, bool oldLayout = linksLayout())
{
    const QString folder = child.dataHome() + QStringLiteral("/TarVon");
    QDir().mkpath(folder);
    const QString connection = QStringLiteral("bench_fill");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        if (oldLayout) {
            db.setDatabaseName(folder + QStringLiteral("/mlautarvon.dll"));
            ok = db.open();
            QSqlQuery query(db);
            ok = ok
                && query.exec(
                    QStringLiteral("create table tbProduct(mid integer primary key autoincrement,murl vchar)"));
            ok = ok
                && query.exec(QStringLiteral(
                    "create table tbApplyLog (hid integer primary key autoincrement, htime integer not null, "
                    "haccount vchar, htab vchar, hurl vchar, htitle vchar, hcaption vchar, hstate vchar, "
                    "hproduct vchar, hpass integer)"));
            ok = ok && query.exec(QStringLiteral("create index tbApplyLog_time on tbApplyLog (htime)"));
            ok = ok && fillHistory(db, count, QStringLiteral("tbApplyLog"));
        } else {
            db.setDatabaseName(folder + QStringLiteral("/history.db"));
            ok = db.open();
            QSqlQuery(db).exec(QStringLiteral("pragma journal_mode = wal"));
            ok = ok && ApplyHistoryStore(db).createSchema();
            ok = ok && fillHistory(db, count, ApplyHistoryStore::tableName());
            // A file the program has had for a while: the writer added the sort indexes long ago.
            QElapsedTimer indexClock;
            indexClock.start();
            ok = ok && ApplyHistoryStore(db).createSortIndexes();
            fprintf(stderr, "sort indexes over %d records built in %.1f s\n", count, indexClock.elapsed() / 1000.0);
        }
        db.close();
        const QString file = folder + (oldLayout ? QStringLiteral("/mlautarvon.dll") : QStringLiteral("/history.db"));
        fprintf(stderr, "%s: %.1f MB\n", qPrintable(QFileInfo(file).fileName()), QFileInfo(file).size() / 1e6);
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

QString xdotool(const XServer& x, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Milliseconds from the start of the program to its first window of any kind mapped, and to its
// main window mapped at its width; -1 for what did not show.
struct StartTimes
{
    double firstWindowMs = -1;
    double mainWindowMs = -1;
};

StartTimes startTimes(const ChildProgram& child, const XServer& x)
{
    QProcess program;
    program.setProcessEnvironment(x.programEnvironment(child.environment()));
    program.setWorkingDirectory(child.appFolder());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    program.start(child.programPath(), QStringList());
    // Its state and id are known from here on; the loop below turns no event loop.
    program.waitForStarted();
    StartTimes found;
    while (found.mainWindowMs < 0 && clock.elapsed() < 120000 && program.state() != QProcess::NotRunning) {
        const QString ids = xdotool(x,
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(program.processId())});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (found.firstWindowMs < 0)
                found.firstWindowMs = now;
            if (xdotool(x, {QStringLiteral("getwindowgeometry"), id}).contains(QStringLiteral("Geometry: 1060x")))
                found.mainWindowMs = now;
        }
        // Without an event loop the child's end is seen only by a wait: a program that could not
        // start ends the polling at once instead of after two minutes.
        if (found.mainWindowMs < 0)
            program.waitForFinished(2);
    }
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(10000);
    }
    return found;
}

double startToWindowMs(const ChildProgram& child, const XServer& x)
{
    return startTimes(child, x).mainWindowMs;
}

int startsToMeasure(int fallback)
{
    const int set = qEnvironmentVariableIntValue("BENCH_STARTS");
    return qMax(1, set > 0 ? set : fallback);
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

double medianStart(const ChildProgram& child, const XServer& x)
{
    std::vector<double> times;
    for (int i = 0; i < startsToMeasure(3); ++i) {
        const double ms = startToWindowMs(child, x);
        if (ms < 0)
            return -1;
        times.push_back(ms);
    }
    return median(times);
}

// The mean without the slowest and the quickest: the window is seen by polling the X server through
// xdotool, which puts each time on steps of about 12 ms, more than a tenth of a start; a median stays
// on one step, a mean of several lands between them.
double trimmedMean(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.size() > 2) {
        times.erase(times.begin());
        times.pop_back();
    }
    double sum = 0;
    for (const double ms : times)
        sum += ms;
    return sum / double(times.size());
}

// The two programs' starts taken in turn, so that the machine's own ups and downs (another process,
// the disk cache) fall on both alike.
bool meanStartsInTurn(
    const ChildProgram& first, const ChildProgram& second, const XServer& x, double* firstMs, double* secondMs)
{
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    for (int i = 0; i < startsToMeasure(9); ++i) {
        const double a = startToWindowMs(first, x);
        const double b = startToWindowMs(second, x);
        if (a < 0 || b < 0)
            return false;
        firstTimes.push_back(a);
        secondTimes.push_back(b);
    }
    *firstMs = trimmedMean(firstTimes);
    *secondMs = trimmedMean(secondTimes);
    return true;
}

void BM_History_startRatio(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        state.SkipWithError("Xvfb and xdotool are needed (scripts/install-deps)");
        return;
    }
    XServer x;
    ChildProgram empty;
    ChildProgram full;
    if (!x.start() || !empty.isReady() || !full.isReady() || !prepareData(empty, 0)
        || !prepareData(full, recordCount())) {
        state.SkipWithError("could not prepare the programs and their data");
        return;
    }
    double emptyMs = 0;
    double fullMs = 0;
    for (auto _ : state) {
        // The first start of each pays for the disk cache and any one-time work; it is not counted.
        startToWindowMs(empty, x);
        startToWindowMs(full, x);
        if (!meanStartsInTurn(empty, full, x, &emptyMs, &fullMs))
            emptyMs = fullMs = -1;
    }
    if (emptyMs <= 0 || fullMs <= 0) {
        state.SkipWithError("the main window did not show");
        return;
    }
    state.counters["start_empty_ms"] = emptyMs;
    state.counters["start_full_ms"] = fullMs;
    state.counters["start_ratio"] = fullMs / emptyMs;
    state.counters["records"] = recordCount();
    BenchBounds::atMost(state, "start_ratio", 1.1);
}
BENCHMARK(BM_History_startRatio)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The first start after an upgrade from a version that kept the records in the links file: they
// move into the history file before the main window. Counters: first_window_ms (program start to its
// first window shown, the progress window while records move), first_main_window_ms (to the main
// window), later_start_ms (median of BENCH_STARTS later starts, nothing left to move).
void BM_History_firstStartAfterUpgrade(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        state.SkipWithError("Xvfb and xdotool are needed (scripts/install-deps)");
        return;
    }
    XServer x;
    ChildProgram child;
    if (!x.start() || !child.isReady() || !prepareData(child, recordCount(), true)) {
        state.SkipWithError("could not prepare the program and its data");
        return;
    }
    StartTimes first;
    double laterMs = -1;
    for (auto _ : state) {
        first = startTimes(child, x);
        laterMs = medianStart(child, x);
    }
    if (first.firstWindowMs < 0 || first.mainWindowMs < 0 || laterMs < 0) {
        state.SkipWithError("a window did not show");
        return;
    }
    state.counters["first_window_ms"] = first.firstWindowMs;
    state.counters["first_main_window_ms"] = first.mainWindowMs;
    state.counters["later_start_ms"] = laterMs;
    state.counters["records"] = recordCount();
}
BENCHMARK(BM_History_firstStartAfterUpgrade)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Opens the history of the folder (links file on the default connection) as the program does.
bool openHistoryIn(const QString& folder)
{
    ApplyHistory::instance()->close();
    if (QSqlDatabase::contains(QSqlDatabase::defaultConnection)) {
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(folder + QStringLiteral("/mlautarvon.dll"));
    return db.open() && ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks());
}

// Turns the event loop until done() or timeoutMs; false on time-out.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Whether every row in sight of the table has been read.
bool rowsInSightRead(ApplyHistoryPage& page)
{
    QTableView* view = page.view();
    ApplyHistoryModel* model = page.model();
    if (model->isReading())
        return false;
    if (model->rowCount() == 0)
        return true;
    const int first = qMax(0, view->rowAt(0));
    int last = view->rowAt(view->viewport()->height() - 1);
    if (last < 0)
        last = model->rowCount() - 1;
    for (int row = first; row <= last; ++row) {
        if (!model->isRowRead(row))
            return false;
    }
    return true;
}

// Milliseconds from step() until the rows in sight are read and painted.
double untilRowsShown(ApplyHistoryPage& page, const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QApplication::processEvents();
    if (!waitUntil([&] { return rowsInSightRead(page); }))
        return -1;
    page.view()->viewport()->repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The longer of two step times; a step that never finished (-1) is the longest.
double worst(double a, double b)
{
    return a < 0 || b < 0 ? -1 : std::max(a, b);
}

// A state of the filter as a counter's name.
std::string stateKey(const QString& productState)
{
    static const QHash<QString, std::string> keys
        = {{QStringLiteral("还有机会"), "chance"}, {QStringLiteral("即将上线"), "coming"},
            {QStringLiteral("活动结束"), "ended"}, {QStringLiteral("已抢购"), "bought"}, {QString(), "none"}};
    return keys.value(productState, "other");
}

// Shows the page and paints its first screen of rows; the milliseconds it took.
double showAndPaint(ApplyHistoryPage& page)
{
    return untilRowsShown(page, [&] {
        page.show();
        QApplication::processEvents();
        page.repaint();
    });
}

void BM_History_tab(benchmark::State& state)
{
    if (linksLayout()) {
        state.SkipWithError("the tab is measured on this build's own layout only");
        return;
    }
    ChildProgram emptyData;
    ChildProgram fullData;
    if (!emptyData.isReady() || !fullData.isReady() || !prepareData(emptyData, 0)
        || !prepareData(fullData, recordCount())) {
        state.SkipWithError("could not prepare the data");
        return;
    }
    ConfigDefaults::reset();
    MessageBoxes::setTestMode(true);
    if (!G_COMMON)
        AppServices::adopt(new CommonKor);
    const QString emptyFolder = emptyData.dataHome() + QStringLiteral("/TarVon");
    const QString fullFolder = fullData.dataHome() + QStringLiteral("/TarVon");

    for (auto _ : state) {
        // The empty history first: what showing the tab costs anyway.
        double emptyGrowth = 0;
        {
            openHistoryIn(emptyFolder);
            ApplyHistoryPage page;
            page.resize(900, 560);
            const double before = rssMb();
            showAndPaint(page);
            emptyGrowth = rssMb() - before;
        }

        openHistoryIn(fullFolder);
        auto page = std::make_unique<ApplyHistoryPage>();
        page->resize(900, 560);
        QApplication::processEvents();
        const double before = rssMb();
        const double tabMs = showAndPaint(*page);
        const double growth = rssMb() - before;
        state.counters["tab_ms"] = tabMs;
        state.counters["rss_growth_mb"] = growth - emptyGrowth;
        state.counters["shown_count"] = page->model()->rowCount();

        // Using the tab while a run writes: filters, scrolling a few thousand rows, new records.
        StallMeter meter;
        meter.start();
        ApplyHistoryRecorder recorder(QStringLiteral("枚举抢购"));
        recorder.beginRun();
        QTimer run;
        int written = 0;
        QObject::connect(&run, &QTimer::timeout, [&] {
            ApplyRecord record;
            record.link = QStringLiteral("http://127.0.0.1:28451/item/1.html");
            record.title = QStringLiteral("正在抢购的商品");
            record.productState = written % 10 ? QStringLiteral("还有机会") : QStringLiteral("已抢购");
            record.applyState = QStringLiteral("正在抢购(第1次)");
            record.pass = 1;
            recorder.record(record);
            ++written;
        });
        run.start(20);
        ApplyHistory::instance()->removeOlderThan(ApplyHistory::kDefaultRetentionDays);
        auto wait = [](int ms) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        // The longest single step of each kind, to tell where a stall comes from.
        double filterMs = 0;
        double scrollMs = 0;
        auto timed = [](double& longest, const std::function<void()>& step) {
            QElapsedTimer t;
            t.start();
            step();
            longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
        };
        for (int i = 1; i < qMin(8, page->dayFilter()->count()); ++i) {
            timed(filterMs, [&] { page->dayFilter()->setCurrentIndex(i); });
            wait(100);
        }
        timed(filterMs, [&] { page->dayFilter()->setCurrentIndex(0); });
        for (int i = 1; i < page->stateFilter()->count(); ++i) {
            timed(filterMs, [&] { page->stateFilter()->setCurrentIndex(i); });
            wait(100);
        }
        timed(filterMs, [&] { page->stateFilter()->setCurrentIndex(0); });
        // Wheel notches (three rows each) down from the top, then drags across the whole list.
        QScrollBar* bar = page->view()->verticalScrollBar();
        for (int step = 0; step < 400; ++step) {
            timed(scrollMs, [&] {
                bar->setValue(bar->value() + 3);
                QApplication::processEvents();
            });
            wait(5);
        }
        for (int step = 0; step <= 60; ++step) {
            timed(scrollMs, [&] {
                bar->setValue(int(qint64(bar->maximum()) * ((step * 37) % 61) / 60));
                QApplication::processEvents();
            });
            wait(30);
        }
        state.counters["filter_step_ms"] = filterMs;
        state.counters["scroll_step_ms"] = scrollMs;
        wait(1000);
        run.stop();
        recorder.flush();
        wait(600);
        meter.stop();
        state.counters["longest_stall_ms"] = meter.longestStallMs();
        state.counters["records_written_meanwhile"] = written;
        state.counters["rows_shown"] = page->model()->rowCount();

        // A drag of the scroll bar: to the middle and to the end, until their rows are shown.
        QTableView* view = page->view();
        state.counters["drag_middle_ms"] = untilRowsShown(*page, [&] { bar->setValue(bar->maximum() / 2); });
        state.counters["drag_end_ms"] = untilRowsShown(*page, [&] { bar->setValue(bar->maximum()); });
        state.counters["drag_top_ms"] = untilRowsShown(*page, [&] { bar->setValue(0); });

        // Each state of the filter, and in the middle of its rows, until they are shown.
        double stateMs = 0;
        double stateMiddleMs = 0;
        for (int i = 1; i < page->stateFilter()->count(); ++i) {
            stateMs = std::max(stateMs, untilRowsShown(*page, [&] { page->stateFilter()->setCurrentIndex(i); }));
            stateMiddleMs = std::max(stateMiddleMs, untilRowsShown(*page, [&] { bar->setValue(bar->maximum() / 2); }));
        }
        untilRowsShown(*page, [&] { page->stateFilter()->setCurrentIndex(0); });
        state.counters["filter_state_ms"] = stateMs;
        state.counters["filter_state_middle_ms"] = stateMiddleMs;

        // Every column sorted both ways: until its first rows are shown.
        static const char* const names[]
            = {"time", "account", "tab", "title", "caption", "apply_state", "product_state", "pass", "link"};
        double sortMax = 0;
        for (int column = 0; column < ApplyHistoryPage::ColumnCount; ++column) {
            double longest = 0;
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                const double ms = untilRowsShown(*page, [&] { view->sortByColumn(column, order); });
                longest = ms < 0 ? 1e9 : std::max(longest, ms);
            }
            state.counters[std::string("sort_") + names[column] + "_ms"] = longest;
            sortMax = std::max(sortMax, longest);
        }
        state.counters["sort_max_ms"] = sortMax;
        // Sorted by title, dragged to the middle: the rows there come through the index too.
        untilRowsShown(*page, [&] { view->sortByColumn(ApplyHistoryPage::ColTitle, Qt::AscendingOrder); });
        state.counters["drag_middle_title_ms"] = untilRowsShown(*page, [&] { bar->setValue(bar->maximum() / 2); });

        // Every state of the filter while sorted by title, and the title sort chosen while a state is
        // filtered: until the first rows are shown, then dragged to the middle and to the end.
        double titleFirstMs = 0;
        double titleMiddleMs = 0;
        double titleEndMs = 0;
        for (int i = 1; i < page->stateFilter()->count(); ++i) {
            const std::string key = "title_" + stateKey(page->stateFilter()->itemData(i).toString());
            const double first = untilRowsShown(*page, [&] { page->stateFilter()->setCurrentIndex(i); });
            const double middle = untilRowsShown(*page, [&] { bar->setValue(bar->maximum() / 2); });
            const double end = untilRowsShown(*page, [&] { bar->setValue(bar->maximum()); });
            untilRowsShown(*page, [&] { view->sortByColumn(ApplyHistoryPage::ColTime, Qt::DescendingOrder); });
            const double sorted
                = untilRowsShown(*page, [&] { view->sortByColumn(ApplyHistoryPage::ColTitle, Qt::AscendingOrder); });
            state.counters[key + "_first_ms"] = worst(first, sorted);
            state.counters[key + "_middle_ms"] = middle;
            state.counters[key + "_end_ms"] = end;
            titleFirstMs = worst(titleFirstMs, worst(first, sorted));
            titleMiddleMs = worst(titleMiddleMs, middle);
            titleEndMs = worst(titleEndMs, end);
        }
        untilRowsShown(*page, [&] { page->stateFilter()->setCurrentIndex(0); });
        state.counters["state_title_first_ms"] = titleFirstMs;
        state.counters["state_title_middle_ms"] = titleMiddleMs;
        state.counters["state_title_end_ms"] = titleEndMs;
        untilRowsShown(*page, [&] { view->sortByColumn(ApplyHistoryPage::ColTime, Qt::DescendingOrder); });
        const QString screenshot = qEnvironmentVariable("BENCH_SCREENSHOT");
        if (!screenshot.isEmpty()) {
            untilRowsShown(*page, [&] { bar->setValue(bar->maximum() / 3); });
            page->grab().save(screenshot);
        }

        // The export of everything: time, memory, and whether the progress dialog came up.
        QTemporaryDir out;
        bool progressShown = false;
        double peak = rssMb();
        QObject::connect(page.get(), &ApplyHistoryPage::exportProgress, [&] {
            const auto* dialog = page->findChild<QProgressDialog*>();
            progressShown = progressShown || (dialog && dialog->isVisible());
            peak = std::max(peak, rssMb());
        });
        const double exportBefore = rssMb();
        StallMeter exportMeter;
        exportMeter.start();
        QElapsedTimer exportClock;
        exportClock.start();
        const bool exported = page->exportTo(out.filePath(QStringLiteral("all.csv")));
        state.counters["export_s"] = double(exportClock.nsecsElapsed()) / 1e9;
        exportMeter.stop();
        state.counters["export_stall_ms"] = exportMeter.longestStallMs();
        state.counters["export_rss_mb"] = peak - exportBefore;
        state.counters["progress_shown"] = progressShown ? 1 : 0;
        state.counters["export_mb"] = double(QFileInfo(out.filePath(QStringLiteral("all.csv"))).size()) / 1e6;
        if (!exported)
            state.SkipWithError("the export failed");
        page.reset();
        ApplyHistory::instance()->close();
    }
    // What the tab must keep to at a year of records (and so with fewer).
    for (const char* counter : {"tab_ms", "sort_max_ms", "filter_state_ms", "state_title_first_ms"})
        BenchBounds::atMost(state, counter, 300);
    for (const char* counter : {"drag_middle_ms", "drag_end_ms", "drag_top_ms", "drag_middle_title_ms",
             "filter_state_middle_ms", "state_title_middle_ms", "state_title_end_ms"})
        BenchBounds::atMost(state, counter, 200);
    BenchBounds::atMost(state, "longest_stall_ms", 50);
    BenchBounds::atMost(state, "export_stall_ms", 100);
}
BENCHMARK(BM_History_tab)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program copies that the children run: those of this build unless set.
    const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    if (!qEnvironmentVariableIsSet("KORVEL_BIN_DIR"))
        qputenv("KORVEL_BIN_DIR", QDir::cleanPath(build + QStringLiteral("/bin")).toLocal8Bit());
    if (!qEnvironmentVariableIsSet("KORVEL_TEST_PROGRAM"))
        qputenv(
            "KORVEL_TEST_PROGRAM", QDir::cleanPath(build + QStringLiteral("/tests/korvel-test-program")).toLocal8Bit());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return BenchBounds::exitCode();
}
