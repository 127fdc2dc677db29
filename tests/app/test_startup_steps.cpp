/*
 * Drives runStartupSteps() against a data folder that each test prepares by hand, then checks what
 * the user would have seen and what the history holds afterwards. Input goes in as files under
 * dataFolder(): an old links database, or garbage in place of the history file. Results come back
 * through a polling timer that watches the top-level widgets, the message boxes recorded by
 * MessageBoxes, and the ApplyHistory singleton. That singleton outlives a single test, so it is
 * closed before a second start is simulated and again in cleanup().
 */
#include "app/MoveProgressWindow.h"
#include "history/ApplyHistory.h"
#include "kit/AppPaths.h"
#include "kit/MessageBoxes.h"
#include "support/NextStart.h"
#include "support/OldHistoryRecords.h"
#include "ui/UiTestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTimer>
#include <QtTest>

#include <memory>

// The start-up steps in the test process: the history is open before any window, and records an
// older version kept in the links file move into it behind a progress window, once; a damaged
// history file set aside is said once, with where it went.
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
};

QTEST_MAIN(TestStartupSteps)
#include "test_startup_steps.moc"
