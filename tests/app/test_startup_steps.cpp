#include "DemoSite.h"
#include "app/MoveProgressWindow.h"
#include "history/ApplyHistory.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/FetchQueue.h"
#include "kit/MessageBoxes.h"
#include "support/NextStart.h"
#include "support/OldHistoryRecords.h"
#include "ui/UiTestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

// The start-up steps in the test process: the history is open before any window, and records an
// older version kept in the links file move into it behind a progress window, once; a damaged
// history file set aside is said once, with where it went. What the steps make ends with the
// application object (a run of this program as a child process shows it).

namespace {

const char kEndOfApplicationRun[] = "--end-of-application";

// The names of the threads the process has now, one per line.
QStringList threadNames()
{
    QStringList names;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// The child run: the start-up steps under an application object of its own, a page fetched through the
// kit's shared queue and a record written, the application ended; then the threads left in the
// process are printed, one name a line. Exit code 0 when all of that worked.
int runStepsAndEndApplication(int argc, char** argv)
{
    {
        QApplication app(argc, argv);
        UiTestEnv env;
        AppPaths::setAppDataBaseForTests(env.path() + QStringLiteral("/data"));
        DemoSite site(10);
        if (!site.start() || !runStartupSteps())
            return 2;
        FetchResult page;
        QEventLoop loop;
        G_COMMON->fetchQueue()->get(site.listUrl(), [&](const FetchResult& answer) {
            page = answer;
            loop.quit();
        });
        loop.exec();
        if (!page.cameBack())
            return 3;
        ApplyRecord record;
        record.time = QDateTime::currentDateTime();
        record.tab = QStringLiteral("枚举抢购");
        record.link = site.productUrl(site.productIds().first());
        record.title = QStringLiteral("百褶半身裙");
        ApplyHistory::instance()->record(record, 0);
        if (!ApplyHistory::instance()->flush())
            return 4;
    }
    // A thread that has ended its work can still be listed for a moment while the system takes it
    // down; one that goes on running stays.
    QStringList names = threadNames();
    QElapsedTimer waited;
    waited.start();
    while (names.size() > 1 && waited.elapsed() < 2000) {
        QThread::msleep(10);
        names = threadNames();
    }
    QTextStream(stdout) << names.join(QLatin1Char('\n')) << Qt::endl;
    return 0;
}

} // namespace

class TestStartupSteps : public QObject
{
    Q_OBJECT

private:
    // What a progress window showed while the steps ran (the move lets the event loop run).
    struct ProgressSeen
    {
        bool shown = false;
        QString lastLabel;
        int lastValue = -1;
        int maximum = -1;
    };

    std::unique_ptr<UiTestEnv> m_env;

    // Has to match the base folder set in init() plus the program's own subfolder; otherwise the
    // old records are written where the start-up steps don't look.
    QString dataFolder() const { return m_env->path() + QStringLiteral("/data/TarVon"); }

    bool writeOldRecords(int count)
    {
        if (!QDir().mkpath(dataFolder()))
            return false;
        bool ok = false;
        {
            // A named connection, so the default one stays free for the code under test. The inner
            // block ends the handle's life before removeDatabase(), which warns about a connection
            // still in use if a QSqlDatabase copy remains.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old_links"));
            db.setDatabaseName(dataFolder() + QStringLiteral("/mlautarvon.dll"));
            ok = db.open() && addOldRecords(db, count, 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old_links"));
        return ok;
    }

    static bool runWatched(ProgressSeen& seen)
    {
        QTimer watch;
        // An interval of 0 fires on every turn of the event loop, so the window is sampled only
        // while the steps let events run. Each sample overwrites the last, leaving the final label
        // and value in seen.
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&seen] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<MoveProgressWindow*>(widget);
                if (!window || !window->isVisible())
                    continue;
                seen.shown = true;
                seen.lastLabel = window->labelText();
                seen.lastValue = window->value();
                seen.maximum = window->maximum();
            }
        });
        watch.start();
        return runStartupSteps();
    }

private slots:
    void init()
    {
        m_env = std::make_unique<UiTestEnv>();
        AppPaths::setAppDataBaseForTests(m_env->path() + QStringLiteral("/data"));
    }

    void cleanup()
    {
        // The open history and the base path both refer to the folder under m_env, so they are let
        // go before it.
        ApplyHistory::instance()->close();
        AppPaths::setAppDataBaseForTests(QString());
        m_env.reset();
    }

    void olderRecordsMoveBehindAProgressWindow_data()
    {
        // The column name and type must match the QFETCH in the test; init() and cleanup() run
        // around each row.
        QTest::addColumn<int>("records");
        QTest::newRow("none: no window") << 0;
        QTest::newRow("a few") << 3;
        QTest::newRow("several slices") << 4500;
    }

    void olderRecordsMoveBehindAProgressWindow()
    {
        QFETCH(int, records);
        QVERIFY(writeOldRecords(records));

        ProgressSeen seen;
        QVERIFY(runWatched(seen));
        QCOMPARE(seen.shown, records > 0);
        if (records > 0) {
            // arg() fills both %1 markers at once: 3 records give "3 / 3".
            QCOMPARE(seen.lastLabel, QStringLiteral("正在整理申请记录…\n已整理 %1 / %1 条").arg(records));
            // Both fields start at -1 and would compare equal with no window, hence the check of
            // shown first.
            QCOMPARE(seen.lastValue, seen.maximum);
        }
        // Gone before the main window comes.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MoveProgressWindow*>(widget));
        ApplyHistory* history = ApplyHistory::instance();
        QVERIFY(history->isOpen());
        QCOMPARE(history->path(), dataFolder() + QStringLiteral("/history.db"));
        QCOMPARE(history->count(ApplyFilter()), qint64(records));

        // The next start has nothing left to move.
        history->close();
        // A fresh struct, because shown is never set back to false.
        ProgressSeen again;
        QVERIFY(runWatched(again));
        QVERIFY(!again.shown);
        QCOMPARE(ApplyHistory::instance()->count(ApplyFilter()), qint64(records));
    }

    void damagedHistoryIsSaidOnceAtStart()
    {
        // Also creates the data folder, which QFile::open() would not do.
        QVERIFY(writeOldRecords(0));
        QFile file(dataFolder() + QStringLiteral("/history.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of 0x5a lack the SQLite header, so the file can't be read as a database.
        file.write(QByteArray(8192, '\x5a'));
        file.close();

        MessageBoxes::clearShown();
        QVERIFY(runStartupSteps());
        ApplyHistory* history = ApplyHistory::instance();
        QVERIFY(history->isOpen());
        const QStringList aside = QDir(dataFolder()).entryList({QStringLiteral("history.db.damaged-*")});
        // A failed QCOMPARE leaves the test here, so first() below is not reached with an empty
        // list.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(history->setAsidePath(), dataFolder() + QLatin1Char('/') + aside.first());
        const QList<MessageBoxes::Request> shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().text.contains(QStringLiteral("申请记录文件已损坏")));
        QVERIFY(shown.first().text.contains(QDir::toNativeSeparators(history->setAsidePath())));

        // The next start finds the new file sound and says nothing.
        history->close();
        MessageBoxes::clearShown();
        QVERIFY(runStartupSteps());
        QVERIFY(ApplyHistory::instance()->setAsidePath().isEmpty());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // A network thread still running while the libraries' globals are torn down at exit can crash the
    // ending process: the kit's queue, the history's threads and the rest are gone with the application.
    void threadsEndWithTheApplication()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kEndOfApplicationRun)});
        QVERIFY(child.waitForFinished(120000));
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(
            child.exitCode() == 0, qPrintable(QStringLiteral("exit code %1: %2").arg(child.exitCode()).arg(errors)));
        QStringList left
            = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!left.isEmpty(), qPrintable(errors));
        // Qt's own D-Bus thread stays to the end of the process by design, where a desktop bus was used.
        left.removeAll(QStringLiteral("QDBusConnection"));
        QVERIFY2(left.size() == 1, qPrintable(QStringLiteral("threads left: ") + left.join(QStringLiteral(", "))));
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[argc - 1], kEndOfApplicationRun) == 0)
        return runStepsAndEndApplication(argc - 1, argv);
    QApplication app(argc, argv);
    TestStartupSteps test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup_steps.moc"
