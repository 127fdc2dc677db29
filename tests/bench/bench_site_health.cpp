// The site's health during a grab run on the custom-link tab with eight links (and the enumerated
// tab for the site without buttons), a logged-in driver against the demo site, main/waitsec 0. Each
// case makes a fault for a while (60 s unless given), then ends the run. Prints per case:
//   502x3     three product pages next to each other answer 502: the passes during the fault, the
//             passes in which each of the five others was applied for, the applies of the three,
//             the holds;
//   nobutton  every product page comes whole without an apply button: the records of applies, the
//             holds and their records, the wait text, the desktop notices, and the program's CPU
//             during the hold (this process and its whole process tree);
//   reset, cut, loop  every product page resets, comes cut, or redirects to itself: the holds, the
//             outage records, the "网站无法访问" texts shown, the site checks (list page requests).
// Figures only, no targets. Arguments: seconds, and case names to run only those. Too long for the
// test suite: run it by hand.

#include "DemoCatalog.h"
#include "DemoSite.h"
#include "ProcessMemory.h"
#include "RunBenchProgram.h"
#include "accounts/AccountSession.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "grab/GrabTab.h"
#include "grab/ZiQiangPage.h"
#include "history/ApplyHistory.h"
#include "kit/AppPaths.h"
#include "kit/AppServices.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "run/SiteOutage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kZiRows = 8;
constexpr int kEnumRows = 5;

// User and system time of one process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

double treeCpuSeconds()
{
    double total = 0;
    for (qint64 pid : ProcessMemory::processTree())
        total += cpuSeconds(pid);
    return total;
}

int g_notices = 0;

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("run_notice")))
        ++g_notices;
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct Figures
{
    int passes = 0; // passes begun during the fault
    QHash<QString, QSet<int>> passesOf; // link -> passes with an outcome during the fault
    int records = 0; // outcomes during the fault
    int holds = 0;
    int holdEnds = 0;
    int unreachableTexts = 0;
    QString waitText;
    int notices = 0;
    int listChecks = 0;
    double holdCpuPercent = -1;
    double holdTreeCpuPercent = -1;
    double holdSeconds = 0;
};

// One run: the fault from the second pass on, for `faultMs`; then the run is paused.
Figures runThrough(GrabTab* page, DemoSite& site, int faultMs, const std::function<void()>& fault)
{
    Figures figures;
    GrabRunEngine* run = page->grabRun();
    bool inFault = false;
    QElapsedTimer holdClock;
    double holdCpu = 0;
    double holdTree = 0;
    int noticesAtFault = 0;
    QObject context;
    auto endHoldFigures = [&] {
        if (!holdClock.isValid() || figures.holdCpuPercent >= 0)
            return;
        figures.holdSeconds = holdClock.elapsed() / 1000.0;
        if (figures.holdSeconds > 0) {
            figures.holdCpuPercent = 100.0 * (cpuSeconds(getpid()) - holdCpu) / figures.holdSeconds;
            figures.holdTreeCpuPercent = 100.0 * (treeCpuSeconds() - holdTree) / figures.holdSeconds;
        }
    };
    QObject::connect(run, &GrabRunEngine::passStarted, &context, [&](int pass) {
        if (inFault) {
            ++figures.passes;
            return;
        }
        if (pass != 2)
            return;
        inFault = true;
        ++figures.passes;
        noticesAtFault = g_notices;
        site.resetRequests();
        fault();
        QTimer::singleShot(faultMs, &context, [&] {
            inFault = false;
            endHoldFigures();
            figures.notices = g_notices - noticesAtFault;
            figures.listChecks = site.requestCount(QUrl(site.listUrl()).path());
            page->pauseRunNow();
        });
    });
    QObject::connect(
        run, &GrabRunEngine::applyResult, &context, [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) {
            if (!inFault)
                return;
            ++figures.records;
            figures.passesOf[outcome.link].insert(outcome.pass);
        });
    QObject::connect(run->siteOutage(), &SiteOutage::started, &context, [&] {
        if (!inFault)
            return;
        ++figures.holds;
        if (!holdClock.isValid()) {
            holdClock.start();
            holdCpu = cpuSeconds(getpid());
            holdTree = treeCpuSeconds();
        }
    });
    QObject::connect(run->siteOutage(), &SiteOutage::waiting, &context, [&](const QString& text) {
        if (!inFault)
            return;
        if (text.contains(QStringLiteral("网站无法访问")))
            ++figures.unreachableTexts;
        if (figures.waitText.isEmpty())
            figures.waitText = text;
    });
    QObject::connect(run->siteOutage(), &SiteOutage::ended, &context, [&] {
        if (inFault)
            ++figures.holdEnds;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [page] { page->pauseRunNow(); });
    watchdog.start(faultMs + 120000);
    QEventLoop ended;
    QObject::connect(run, &GrabRunEngine::runEnded, &ended, &QEventLoop::quit);
    page->grabButton()->click();
    if (run->isRunning())
        ended.exec();
    site.clearAnswerRules();
    return figures;
}

void failProducts(DemoSite& site, const ProductRowModel* rows, const QList<int>& which, DemoSite::Failure failure)
{
    DemoFailureOptions options;
    options.status = 502;
    for (int row : which)
        site.setFailure(QUrl(rows->row(row).link).path(), failure, options);
}

QList<int> allRows(const ProductRowModel* rows)
{
    QList<int> all;
    for (int row = 0; row < rows->rowCount(); ++row)
        all << row;
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    QStringList cases {QStringLiteral("502x3"), QStringLiteral("nobutton"), QStringLiteral("reset"),
        QStringLiteral("cut"), QStringLiteral("loop")};
    QStringList chosen;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        bool number = false;
        const int value = arg.toInt(&number);
        if (number && value > 0)
            seconds = value;
        else if (cases.contains(arg))
            chosen << arg;
    }
    if (!chosen.isEmpty())
        cases = chosen;
    RunBenchProgram::prepareProcess();
    QApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);

    QTemporaryDir folder;
    if (!RunBenchProgram::makeFolder(folder, true))
        return 1;

    DemoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "demo site did not start\n");
        return 1;
    }
    if (!RunBenchProgram::logIn(site))
        return 1;

    QList<const DemoProduct*> products;
    for (const DemoProduct& product : site.catalog().products()) {
        if (products.size() < kZiRows)
            products.append(&product);
    }
    for (const DemoProduct* product : products)
        site.setCaption(product->id, QStringLiteral("我要抢购"));
    G_ALL_GOODS_URL = site.listUrl();
    auto enumPage = std::make_unique<EnumQiangPage>();
    enumPage->parseListPage(
        QString::fromUtf8(DemoCatalog::listPage(site.baseUrl().toString(), QStringLiteral("健康"), products, 1, 1)));
    ProductRowModel* enumRows = enumPage->model();
    if (enumRows->rowCount() > kEnumRows)
        enumRows->removeRows(kEnumRows, enumRows->rowCount() - kEnumRows);
    enumPage->slotQuanXuan();
    auto ziPage = std::make_unique<ZiQiangPage>();
    for (const DemoProduct* product : products) {
        MessageBoxes::queueTextAnswer(site.productUrl(product->id));
        ziPage->addButton()->click();
    }
    {
        QElapsedTimer loading;
        loading.start();
        while (ziPage->isLoading() && loading.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const ProductRowModel* ziRows = ziPage->model();
    if (ziRows->rowCount() != kZiRows) {
        std::fprintf(stderr, "custom links: %d rows\n", ziRows->rowCount());
        return 1;
    }
    std::printf("%d custom links, %d enumerated products, %d s faults\n", kZiRows, kEnumRows, seconds);
    const int faultMs = seconds * 1000;

    for (const QString& name : cases) {
        if (name == QLatin1String("502x3")) {
            const QList<int> three = {2, 3, 4};
            const Figures f = runThrough(
                ziPage.get(), site, faultMs, [&] { failProducts(site, ziRows, three, DemoSite::Failure::Status); });
            // Passes whose outcomes all came during the fault: the first and the last may be cut.
            int fewest = f.passes;
            int most = 0;
            QStringList failing;
            for (int row = 0; row < ziRows->rowCount(); ++row) {
                const int count = int(f.passesOf.value(ziRows->row(row).link).size());
                if (three.contains(row))
                    failing << QString::number(count);
                else
                    fewest = qMin(fewest, count), most = qMax(most, count);
            }
            std::printf("zi   502x3    passes begun %d (the last one ended by the pause); the five others applied in "
                        "%d-%d passes; the three: %s applies; "
                        "holds %d\n",
                f.passes, fewest, most, qPrintable(failing.join(QLatin1Char('/'))), f.holds);
        } else if (name == QLatin1String("nobutton")) {
            for (GrabTab* page : {static_cast<GrabTab*>(enumPage.get()), static_cast<GrabTab*>(ziPage.get())}) {
                const ProductRowModel* rows = page->model();
                const Figures f = runThrough(
                    page, site, faultMs, [&] { failProducts(site, rows, allRows(rows), DemoSite::Failure::NoButton); });
                std::printf("%-4s nobutton records %d (%.1f passes of %d rows); holds %d; hold %.0f s, CPU %.2f %% "
                            "(tree %.2f %%); notices %d; text \"%s\"\n",
                    page == enumPage.get() ? "enum" : "zi", f.records, double(f.records) / rows->rowCount(),
                    rows->rowCount(), f.holds, f.holdSeconds, f.holdCpuPercent, f.holdTreeCpuPercent, f.notices,
                    qPrintable(f.waitText));
            }
        } else {
            const DemoSite::Failure failure = name == QLatin1String("reset") ? DemoSite::Failure::Close
                : name == QLatin1String("cut")                               ? DemoSite::Failure::CutLength
                                                                             : DemoSite::Failure::RedirectLoop;
            const Figures f = runThrough(
                ziPage.get(), site, faultMs, [&] { failProducts(site, ziRows, allRows(ziRows), failure); });
            std::printf("zi   %-8s passes %d; records %d; holds %d (ended %d); \"网站无法访问\" shown %d times; "
                        "list page checks %d\n",
                qPrintable(name), f.passes, f.records, f.holds, f.holdEnds, f.unreachableTexts, f.listChecks);
        }
        std::fflush(stdout);
    }

    ApplyHistory::instance()->flush();
    ziPage.reset();
    enumPage.reset();
    ApplyHistory::instance()->close();
    WebBrowserClick::destroyAll();
    site.stop();
    return 0;
}
