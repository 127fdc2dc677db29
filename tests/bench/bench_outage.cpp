// A grab run through a site outage, on each grab tab: five ticked products, main/waitsec 0, a
// logged-in driver against the demo site. Once the run is going, the site goes away for 60 s
// (connections refused, or every request answered 503), then comes back. Prints for
// each tab and kind:
//   CPU of the program (this process) and of its whole process tree during the outage;
//   history records written during it (the rows tried before the outage was seen, plus the outage's);
//   the time from the site's return to the run's next apply;
//   product states that differ between the outage's start and the run's resumption.
// Exits 1 when a figure misses its target (CPU <= 3 %, records <= 1 plus the rows tried before the
// outage was seen, resume <= 2 s, no state changed). Arguments: outage seconds (default 60), and
// "refused" or "503" to run one kind only. Too long for the test suite: run it by hand.

#include "DemoCatalog.h"
#include "DemoSite.h"
#include "ProcessMemory.h"
#include "RunBenchProgram.h"
#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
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
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kRows = 5;
constexpr double kCpuTarget = 3.0; // percent of one core
constexpr double kResumeTargetS = 2.0;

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

QStringList states(const ProductRowModel* model)
{
    QStringList all;
    for (int row = 0; row < model->rowCount(); ++row)
        all << model->row(row).applyState.text + QLatin1Char('|') + model->row(row).productState.text;
    return all;
}

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct Figures
{
    double cpuPercent = 0;
    double treeCpuPercent = 0;
    int recordsDuring = 0;
    int rowsBeforeSeen = 0;
    int outageRecords = 0;
    double resumeSeconds = -1;
    int statesChanged = 0;
    bool held = false;
};

// One run through one outage. `down`/`up` make and end it.
Figures runThrough(GrabTab* page, const std::function<void()>& start, int outageMs, const std::function<void()>& down,
    const std::function<void()>& up)
{
    Figures figures;
    GrabRunEngine* run = page->grabRun();
    QElapsedTimer clock;
    QElapsedTimer sinceUp;
    QStringList before;
    double cpuAtDown = 0;
    double treeAtDown = 0;
    bool isDown = false;
    bool resumed = false;
    QObject context; // ends every connection and timer of this run on return

    // Down once the first pass is done, so the rows show real answers.
    QObject::connect(run, &GrabRunEngine::passStarted, &context, [&](int pass) {
        if (pass != 2 || isDown)
            return;
        isDown = true;
        before = states(page->model());
        cpuAtDown = cpuSeconds(getpid());
        treeAtDown = treeCpuSeconds();
        clock.start();
        down();
        QTimer::singleShot(outageMs, &context, [&] {
            const double seconds = clock.elapsed() / 1000.0;
            figures.cpuPercent = 100.0 * (cpuSeconds(getpid()) - cpuAtDown) / seconds;
            figures.treeCpuPercent = 100.0 * (treeCpuSeconds() - treeAtDown) / seconds;
            up();
            sinceUp.start();
        });
    });
    QObject::connect(run, &GrabRunEngine::applyResult, &context, [&] {
        if (isDown && !sinceUp.isValid())
            ++figures.recordsDuring;
    });
    QObject::connect(run->siteOutage(), &SiteOutage::started, &context, [&] {
        figures.held = true;
        figures.rowsBeforeSeen = figures.recordsDuring;
    });
    QObject::connect(run->siteOutage(), &SiteOutage::ended, &context, [&] {
        ++figures.outageRecords;
        int changed = 0;
        const QStringList now = states(page->model());
        for (int row = 0; row < now.size(); ++row)
            changed += row < before.size() && now.at(row) == before.at(row) ? 0 : 1;
        figures.statesChanged = changed;
    });
    QObject::connect(run, &GrabRunEngine::rowApplying, &context, [&] {
        if (!sinceUp.isValid() || resumed)
            return;
        resumed = true;
        figures.resumeSeconds = sinceUp.elapsed() / 1000.0;
        // One more row after the resumption, then the run ends.
        QTimer::singleShot(0, &context, [page] { page->pauseRunNow(); });
    });
    // Never longer than the outage and two minutes more.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [page] { page->pauseRunNow(); });
    watchdog.start(outageMs + 120000);
    // The click returns at once: the run goes on in the event loop until it ends.
    QEventLoop ended;
    QObject::connect(run, &GrabRunEngine::runEnded, &ended, &QEventLoop::quit);
    start();
    if (run->isRunning())
        ended.exec();
    figures.recordsDuring += figures.outageRecords;
    return figures;
}

bool report(const char* tab, const char* kind, const Figures& f)
{
    const int allowedRecords = 1 + f.rowsBeforeSeen;
    const bool ok = f.held && f.cpuPercent <= kCpuTarget && f.recordsDuring <= allowedRecords && f.resumeSeconds >= 0
        && f.resumeSeconds <= kResumeTargetS && f.statesChanged == 0;
    std::printf("%-10s %-8s CPU %5.2f %% (tree %5.2f %%)  records %d (rows before seen %d, outage %d)  "
                "resume %5.2f s  states changed %d  %s\n",
        tab, kind, f.cpuPercent, f.treeCpuPercent, f.recordsDuring, f.rowsBeforeSeen, f.outageRecords, f.resumeSeconds,
        f.statesChanged, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    int outageSeconds = 60;
    QStringList kinds {QStringLiteral("refused"), QStringLiteral("503")};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        bool number = false;
        const int value = arg.toInt(&number);
        // "503" names a kind before it could be read as seconds.
        if (kinds.contains(arg))
            kinds = QStringList {arg};
        else if (number && value > 0)
            outageSeconds = value;
    }
    RunBenchProgram::prepareProcess();
    QApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);

    QTemporaryDir folder;
    if (!RunBenchProgram::makeFolder(folder, false))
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
        if (products.size() < 2 * kRows)
            products.append(&product);
    }
    for (const DemoProduct* product : products)
        site.setCaption(product->id, QStringLiteral("我要抢购"));

    // The first kRows products the list page gives, on both tabs. Only the configured site's links
    // are taken, from a list page as from the add dialog: the site's address is set first.
    G_ALL_GOODS_URL = site.listUrl();
    auto enumPage = std::make_unique<EnumQiangPage>();
    enumPage->parseListPage(
        QString::fromUtf8(DemoCatalog::listPage(site.baseUrl().toString(), QStringLiteral("停摆"), products, 1, 1)));
    ProductRowModel* enumRows = enumPage->model();
    if (enumRows->rowCount() > kRows)
        enumRows->removeRows(kRows, enumRows->rowCount() - kRows);
    enumPage->slotQuanXuan();
    auto ziPage = std::make_unique<ZiQiangPage>();
    for (int row = 0; row < enumRows->rowCount(); ++row) {
        MessageBoxes::queueTextAnswer(enumRows->row(row).link);
        ziPage->addButton()->click();
    }
    {
        // Each link's row fills as its page comes.
        QElapsedTimer loading;
        loading.start();
        while (ziPage->isLoading() && loading.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (enumPage->model()->rowCount() != kRows || ziPage->model()->rowCount() != kRows) {
        std::fprintf(stderr, "rows: %d enumerated, %d custom links\n", enumPage->model()->rowCount(),
            ziPage->model()->rowCount());
        return 1;
    }
    std::printf("%d products on each tab, %d s outage\n", kRows, outageSeconds);

    bool ok = true;
    for (const QString& kind : kinds) {
        const DemoSite::Down how
            = kind == QLatin1String("refused") ? DemoSite::Down::Refused : DemoSite::Down::Unavailable;
        // Ended by the bench itself, so that the return is timed from the moment it happens.
        auto down = [&] { site.setDown(outageSeconds * 1000 + 600000, how); };
        auto up = [&] { site.setDown(0); };
        const QByteArray kindName = kind.toUtf8();
        ok = report("enum", kindName.constData(),
                 runThrough(
                     enumPage.get(), [&] { enumPage->grabButton()->click(); }, outageSeconds * 1000, down, up))
            && ok;
        ok = report("zi", kindName.constData(),
                 runThrough(
                     ziPage.get(), [&] { ziPage->grabButton()->click(); }, outageSeconds * 1000, down, up))
            && ok;
    }

    ApplyHistory::instance()->flush();
    ziPage.reset();
    enumPage.reset();
    ApplyHistory::instance()->close();
    WebBrowserClick::destroyAll();
    site.stop();
    return ok ? 0 : 1;
}
