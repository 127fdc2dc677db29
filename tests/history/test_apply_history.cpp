// The run history in its own SQLite file beside the links file: records newest first with day and
// state filters, the counts per day and state, retention in slices, the writer thread and its
// losses, reads that see what was queued before them, the move of records an older version kept in
// the links file with its progress, records that wait while another program holds the file's lock,
// opening and closing on other folders, and the CSV export and
// the reasons it gives when a place cannot be written.

#include "history/ApplyHistory.h"
#include "history/ApplyHistoryCsv.h"
#include "history/ApplyHistoryWriter.h"
#include "support/FailingDisks.h"
#include "support/OldHistoryRecords.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestApplyHistory : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run, unlike the two members below, which init() makes anew. Check
    // isReady() before using its folders.
    FailingDisks m_disks;
    // Declared before m_history, so that even without cleanup() the history would be destroyed
    // first and the folder after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ApplyHistory> m_history;
    QString linksPath() const { return m_dir->filePath(QStringLiteral("links.db")); }
    QString historyPath() const { return m_dir->filePath(QStringLiteral("history.db")); }

    // The links file on the default connection, as the kit opens it.
    bool openLinks()
    {
        // Adding a default connection while one exists would replace it under its users, so the
        // old one goes first. This closes the history too.
        closeLinks();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(linksPath());
        if (!db.open())
            return false;
        // This constructor runs the statement at once on the default connection. The murl column
        // is all that linksIn() needs.
        QSqlQuery(
            QStringLiteral("create table if not exists tbProduct(mid integer primary key autoincrement,murl vchar)"));
        return true;
    }

    void closeLinks()
    {
        // The history goes before the links connection it was opened beside. When init() comes
        // through here the history is new and not open yet, so close() has to accept that.
        if (m_history)
            m_history->close();
        if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
            return;
        // The false keeps Qt from opening the connection just to close it. The handle is a
        // temporary that is gone by the next statement, because removeDatabase() warns about a
        // connection that still has handles.
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }

    // The path is derived from the links side, so openLinks() has to come first, as it does in
    // init().
    bool openHistory() { return m_history->open(ApplyHistory::pathBesideLinks()); }
    // Plain SQL on the history's connection, past the writer.
    ApplyHistoryStore direct() const { return ApplyHistoryStore(m_history->database()); }

    // Fills the fields a test does not care about with fixed values, so that the round trip can be
    // compared literally. A null time is allowed when the record goes through a recorder, which
    // also puts its own tab in place of the one set here.
    static ApplyRecord record(const QDateTime& time, const QString& title, const QString& productState, int pass = 1)
    {
        ApplyRecord r;
        r.time = time;
        r.account = QStringLiteral("demo");
        r.tab = QStringLiteral("枚举抢购");
        r.link = QStringLiteral("http://127.0.0.1/item/1.html");
        r.title = title;
        r.caption = QStringLiteral("抢购成功");
        r.applyState = QStringLiteral("正在抢购(第%1次)").arg(pass);
        r.productState = productState;
        r.pass = pass;
        return r;
    }

    // Tests give records distinct titles, so a list of titles in load order checks content and
    // order in one comparison.
    static QStringList titles(const QList<ApplyRecord>& records)
    {
        QStringList result;
        for (const ApplyRecord& r : records)
            result << r.title;
        return result;
    }

    // Sorted by mid, which is the order of insertion, so the result compares directly with the
    // links a test put in.
    static QStringList linksIn(const QSqlDatabase& db)
    {
        QStringList links;
        QSqlQuery query(QStringLiteral("select murl from tbProduct order by mid"), db);
        while (query.next())
            links << query.value(0).toString();
        return links;
    }

    // A missing table makes the query fail and gives -1, which tells it apart from a table that is
    // there but empty, 0.
    static int oldRecordCount()
    {
        QSqlQuery query(QSqlDatabase::database());
        if (!query.exec(QStringLiteral("select count(*) from tbApplyLog")) || !query.next())
            return -1;
        return query.value(0).toInt();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_history = std::make_unique<ApplyHistory>();
        QVERIFY(openLinks());
        QVERIFY(openHistory());
        // Opened without a close in between, on the same path.
        QVERIFY(openHistory()); // again at every start: no harm
    }

    void cleanup()
    {
        // Connections first, then the history with its thread, and the folder last: deleting it
        // earlier would pull the files from under open connections.
        closeLinks();
        m_history.reset();
        m_dir.reset();
    }

    // Its own file beside the links, private to the user, in WAL mode.
    void historyHasItsOwnPrivateFile()
    {
        QCOMPARE(m_history->path(), historyPath());
        // The write also puts content in the -wal file, which SQLite keeps beside the database
        // while a connection is open; the loop below needs it to exist.
        QVERIFY(direct().add(record(QDateTime::currentDateTime(), QStringLiteral("x"), QString())));
        // The table must not turn up in the links file, the place older records came from.
        QVERIFY(!QSqlDatabase::database().tables().contains(ApplyHistoryStore::tableName()));
        for (const QString& file : {historyPath(), historyPath() + QStringLiteral("-wal")}) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            // Qt reports the rights of the current user as well as those of the owner. Mode 0600
            // gives both pairs, so the user pair is masked out; a group or other bit would still
            // make the comparison fail.
            QCOMPARE(
                QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        }
        QSqlQuery mode(QStringLiteral("pragma journal_mode"), m_history->database());
        QVERIFY(mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    }

    void newestFirstWithFiltersAndCounts()
    {
        const ApplyHistoryStore store = direct();
        // A fixed time in the morning keeps the records a minute or two later on the same day,
        // whatever time the test runs.
        const QDateTime today(QDate::currentDate(), QTime(10, 0));
        const QDateTime yesterday = today.addDays(-1);
        // Added in the order a, c, b, d, so the expected d, c, b, a can come only from sorting by
        // time, not from the order of insertion.
        QVERIFY(store.add(record(yesterday, QStringLiteral("a"), QStringLiteral("已抢购"))));
        QVERIFY(store.add(record(today.addSecs(60), QStringLiteral("c"), QStringLiteral("即将上线"))));
        QVERIFY(store.add(record(today, QStringLiteral("b"), QStringLiteral("已抢购"))));
        QVERIFY(store.add(record(today.addSecs(120), QStringLiteral("d"), QString())));

        const QList<ApplyRecord> all = store.load();
        QCOMPARE(titles(all), QStringList({"d", "c", "b", "a"}));
        // The last one is "a", the oldest; its fields are compared one by one to show that nothing
        // is lost on the way through the table.
        const ApplyRecord& first = all.last();
        QCOMPARE(first.time, yesterday);
        QCOMPARE(first.account, QStringLiteral("demo"));
        QCOMPARE(first.tab, QStringLiteral("枚举抢购"));
        QCOMPARE(first.link, QStringLiteral("http://127.0.0.1/item/1.html"));
        QCOMPARE(first.caption, QStringLiteral("抢购成功"));
        QCOMPARE(first.applyState, QStringLiteral("正在抢购(第1次)"));
        QCOMPARE(first.productState, QStringLiteral("已抢购"));
        QCOMPARE(first.pass, 1);

        QCOMPARE(titles(store.load(today.date())), QStringList({"d", "c", "b"}));
        QCOMPARE(titles(store.load(yesterday.date())), QStringList({"a"}));
        // A null day stands for any day, and an empty state for any state.
        QCOMPARE(titles(store.load(QDate(), QStringLiteral("已抢购"))), QStringList({"b", "a"}));
        QCOMPARE(titles(store.load(today.date(), QStringLiteral("已抢购"))), QStringList({"b"}));
        QVERIFY(store.load(today.date().addDays(1)).isEmpty());
        QCOMPARE(store.days(), QList<QDate>({today.date(), yesterday.date()}));
        // The empty state is listed too, after the written ones.
        QCOMPARE(store.productStates(), QStringList({QStringLiteral("即将上线"), QStringLiteral("已抢购"), QString()}));
        // Records with no state written are a choice of their own.
        const ApplyFilter noState {QDate(), QString(), true};
        // An empty state in the filter means "any", so finding the records without one takes the
        // third member. Here that is "d" alone, while the filter with today and an empty state
        // further down counts three.
        QCOMPARE(store.count(noState), 1);
        QSqlQuery unwritten = store.select(noState, QString(), true);
        QStringList unwrittenTitles;
        while (unwritten.next())
            unwrittenTitles << ApplyHistoryStore::recordFrom(unwritten).title;
        QCOMPARE(unwrittenTitles, QStringList({"d"}));
        QCOMPARE(store.dayCounts(noState).size(), 1);
        QCOMPARE(store.dayCounts(noState).first().count, 1);

        QCOMPARE(store.count(ApplyFilter()), 4);
        QCOMPARE(store.count(ApplyFilter {today.date(), QString()}), 3);
        QCOMPARE(store.count(ApplyFilter {QDate(), QStringLiteral("已抢购")}), 2);
        // One entry per pair of day and state: yesterday has one, today has three (none, 即将上线,
        // 已抢购), four in all. Days run from the oldest here, the reverse of days(), and the empty
        // state comes first within its day.
        const QList<ApplyHistoryStore::DayCount> counts = store.dayCounts(ApplyFilter());
        QCOMPARE(counts.size(), 4);
        QCOMPARE(counts.at(0).day, yesterday.date());
        QCOMPARE(counts.at(0).productState, QStringLiteral("已抢购"));
        QCOMPARE(counts.at(0).count, 1);
        QCOMPARE(counts.at(1).day, today.date());
        QCOMPARE(counts.at(1).productState, QString()); // the record without a state
    }

    // Old records go a slice at a time; the counts per day follow the records.
    void retentionRemovesOldRecordsInSlices()
    {
        const ApplyHistoryStore store = direct();
        // Taken once and passed to each call, so the age limit does not drift while the test runs
        // and a margin of 60 seconds on either side of it is enough.
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(store.add(record(now.addDays(-200), QStringLiteral("old"), QStringLiteral("已抢购"))));
        QVERIFY(store.add(record(now.addDays(-150), QStringLiteral("older"), QStringLiteral("已抢购"))));
        QVERIFY(store.add(record(now.addDays(-90).addSecs(-60), QStringLiteral("just too old"), QString())));
        QVERIFY(store.add(record(now.addDays(-90).addSecs(60), QStringLiteral("just kept"), QString())));
        QVERIFY(store.add(record(now, QStringLiteral("new"), QString())));
        // Three records are past 90 days but the slice is 2, so the call stops there. The oldest
        // go first: 200 and 150 days leave, and the one just past the limit stays for the next
        // call.
        QCOMPARE(store.removeOlderThan(90, now, 2), 2);
        QCOMPARE(titles(store.load()), QStringList({"new", "just kept", "just too old"}));
        QCOMPARE(store.removeOlderThan(90, now, 2), 1);
        // A return of 0 tells the caller that nothing is left to remove.
        QCOMPARE(store.removeOlderThan(90, now, 2), 0);
        QCOMPARE(titles(store.load()), QStringList({"new", "just kept"}));
        QCOMPARE(store.count(ApplyFilter()), 2);
        // The only records with this state are gone, so the state must no longer be offered as a
        // filter.
        QVERIFY(!store.productStates().contains(QStringLiteral("已抢购")));
        QCOMPARE(store.days().size(), 2);

        // The writer does the same on its own thread.
        QSignalSpy pruned(m_history.get(), &ApplyHistory::pruned);
        // Returns before the work is done. The result comes as a signal through the event loop,
        // which QTRY_COMPARE keeps running; the spy has to exist before the call. With a limit of
        // one day only "just kept" goes, hence 1.
        m_history->removeOlderThan(1);
        QTRY_COMPARE(pruned.count(), 1);
        QCOMPARE(pruned.first().first().toInt(), 1);
        QCOMPARE(titles(store.load()), QStringList({"new"}));
    }

    // A record written when something begins (an outage) and completed when it ends: in the file
    // from the start (a killed program leaves it), rewritten in place, its time and day counts kept.
    void recordCompletedLater_data()
    {
        QTest::addColumn<bool>("sameBatch"); // the update queued before the first write was done
        QTest::newRow("written, then completed") << false;
        QTest::newRow("completed in the same batch") << true;
    }

    void recordCompletedLater()
    {
        QFETCH(bool, sameBatch);
        ApplyHistoryRecorder recorder(QStringLiteral("自定义抢购"), nullptr, m_history.get());
        recorder.beginRun();
        const QDateTime since = QDateTime::currentDateTime().addSecs(-30);
        ApplyRecord begun = record(since, QStringLiteral("网站无法访问：起"), QStringLiteral("网站无法访问"));
        begun.caption = QStringLiteral("HTTP 503");
        recorder.record(record(since.addSecs(-1), QStringLiteral("before"), QStringLiteral("我要抢购")));
        const quint64 key = recorder.recordToComplete(begun);
        QVERIFY(key != 0);
        recorder.record(record(since.addSecs(1), QStringLiteral("after"), QStringLiteral("我要抢购")));
        if (!sameBatch) {
            QVERIFY(recorder.flush());
            const QList<ApplyRecord> written = m_history->load();
            QCOMPARE(titles(written), QStringList({"after", "网站无法访问：起", "before"}));
        }
        ApplyRecord done = begun;
        done.time = since.addSecs(30); // not rewritten: the record keeps the outage's start
        done.title = QStringLiteral("网站无法访问：至，共 30 秒");
        done.caption = QStringLiteral("连接被拒绝");
        done.pass = 7;
        recorder.update(key, done);
        recorder.update(key, record(since, QStringLiteral("twice"), QString())); // once only
        QVERIFY(recorder.flush());

        const QList<ApplyRecord> records = m_history->load();
        QCOMPARE(titles(records), QStringList({"after", "网站无法访问：至，共 30 秒", "before"}));
        const ApplyRecord& outage = records.at(1);
        QCOMPARE(outage.time.toMSecsSinceEpoch(), since.toMSecsSinceEpoch());
        QCOMPARE(outage.caption, QStringLiteral("连接被拒绝"));
        QCOMPARE(outage.pass, 7);
        QCOMPARE(outage.productState, QStringLiteral("网站无法访问"));
        QCOMPARE(m_history->count(ApplyFilter {QDate(), QStringLiteral("网站无法访问"), false}), qint64(1));
    }

    // Records go through the writer thread; a write that fails loses them, said once per run.
    void recorderWritesAndReportsLossOncePerRun()
    {
        ApplyHistoryRecorder recorder(QStringLiteral("自定义抢购"), nullptr, m_history.get());
        QSignalSpy lost(&recorder, &ApplyHistoryRecorder::recordLost);
        QSignalSpy written(m_history.get(), &ApplyHistory::written);
        recorder.beginRun();
        recorder.record(record(QDateTime(), QStringLiteral("w"), QString()));
        // The counts below are read without a turn of the event loop, so flush() must have
        // delivered the writer's results as well as waited for them.
        QVERIFY(recorder.flush());
        QCOMPARE(written.count(), 1);
        QCOMPARE(lost.count(), 0);

        // A full disk, as SQLite would report it.
        QSqlQuery fault(m_history->database());
        // A trigger is part of the database file, so it stops inserts from whichever connection
        // makes them, the writer's included, and the text given here is what the writer gets as
        // the error.
        QVERIFY(fault.exec(QStringLiteral("create trigger fail_insert before insert on tbApplyLog begin "
                                          "select raise(abort, 'database or disk is full'); end")));
        recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("x"), QString()));
        recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("y"), QString()));
        QVERIFY(recorder.flush());
        // Both losses are counted, but the signal comes once for the run.
        QCOMPARE(recorder.lostInRun(), 2);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.first().first().toString(), ApplyHistoryRecorder::lostMessage());
        // A new run starts the count again from zero and allows one more notice: lostInRun()
        // becomes 1 while the spy, which counts over all runs, reaches 2.
        recorder.beginRun();
        recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("z"), QString()));
        QVERIFY(recorder.flush());
        QCOMPARE(lost.count(), 2);
        QCOMPARE(recorder.lostInRun(), 1);

        QVERIFY(fault.exec(QStringLiteral("drop trigger fail_insert")));
        recorder.beginRun();
        recorder.record(record(QDateTime(), QStringLiteral("v"), QString()));
        QVERIFY(recorder.flush());
        const QList<ApplyRecord> stored = m_history->load();
        // Failed records are not tried again later: x, y and z stay lost although inserts work
        // once more.
        QCOMPARE(titles(stored), QStringList({"v", "w"}));
        // The record was made with another tab; the one given to the recorder wins.
        QCOMPARE(stored.first().tab, QStringLiteral("自定义抢购"));
        // The record was queued with a null time and is stored with the current one. Ten minutes
        // of tolerance allows for a slow machine.
        QVERIFY(qAbs(stored.first().time.secsTo(QDateTime::currentDateTime())) < 600);
        QCOMPARE(lost.count(), 2);
    }

    // Records still queued when the history closes (the program ending) are written first.
    void queuedRecordsAreWrittenWhenClosing()
    {
        ApplyHistoryRecorder recorder(QStringLiteral("枚举抢购"), nullptr, m_history.get());
        recorder.beginRun();
        for (int i = 0; i < 500; ++i)
            recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("r%1").arg(i), QString()));
        // No flush() before this: close() itself has to wait for the queue. The count after
        // reopening then comes from the file, not from memory.
        m_history->close();
        QVERIFY(openHistory());
        QCOMPARE(m_history->count(ApplyFilter()), 500);
    }

    void readsSeeWhatWasQueued_data()
    {
        QTest::addColumn<QString>("read");
        for (const char* read : {"load", "count", "days", "productStates", "dayCounts", "export", "model"})
            QTest::newRow(read) << QString::fromLatin1(read);
    }

    // Every read waits for the records queued before it, even while the writer is held up.
    void readsSeeWhatWasQueued()
    {
        QFETCH(QString, read);
        // Another connection holds the write lock for a while, so the writer is behind the reads.
        QSemaphore locked;
        // Copied into the thread, while the semaphore is shared by reference; that holds because
        // the thread is waited for before this function ends.
        const QString path = historyPath();
        std::unique_ptr<QThread> holder(QThread::create([&locked, path] {
            {
                // Qt allows a connection to be used only in the thread that made it, so the holder
                // opens one under its own name. The inner block ends its handles before
                // removeDatabase() is called.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
                db.setDatabaseName(path);
                QSqlQuery query(db);
                if (db.open())
                    query.exec(QStringLiteral("begin immediate"));
                // Released whether or not the statements before it worked, so the main thread is
                // not left waiting.
                locked.release();
                QThread::msleep(300);
                query.exec(QStringLiteral("commit"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        }));
        holder->start();
        // Without this wait the writer could finish before the lock is taken, and the reads would
        // have nothing to wait for.
        locked.acquire();

        ApplyHistoryRecorder recorder(QStringLiteral("枚举抢购"), nullptr, m_history.get());
        recorder.beginRun();
        for (int i = 0; i < 50; ++i)
            recorder.record(
                record(QDateTime::currentDateTime(), QStringLiteral("q%1").arg(i), QStringLiteral("已抢购")));
        qint64 seen = -1;
        if (read == QLatin1String("load")) {
            seen = m_history->load().size();
        } else if (read == QLatin1String("count")) {
            seen = m_history->count(ApplyFilter());
        } else if (read == QLatin1String("days")) {
            // A read that gives no number of records is turned into one: 50 for the right answer,
            // 0 otherwise. Had it run ahead of the writer, the list would be empty and give 0.
            seen = m_history->days() == QList<QDate>({QDate::currentDate()}) ? 50 : 0;
        } else if (read == QLatin1String("productStates")) {
            seen = m_history->productStates() == QStringList({QStringLiteral("已抢购")}) ? 50 : 0;
        } else if (read == QLatin1String("dayCounts")) {
            const QList<ApplyHistory::DayCount> counts = m_history->dayCounts(ApplyFilter());
            // Same day and same state for all fifty, so they fall into a single group that carries
            // the whole count.
            seen = counts.size() == 1 ? counts.first().count : 0;
        } else {
            // "export" and "model" take the same path and differ only in the last argument.
            QSqlQuery query = m_history->select(ApplyFilter(), QString(), read == QLatin1String("export"));
            seen = 0;
            while (query.next())
                ++seen;
        }
        // Before the comparison, since a failing QCOMPARE returns at once and would destroy a
        // thread still running, along with the semaphore it uses.
        holder->wait();
        QCOMPARE(seen, 50);
        QCOMPARE(recorder.lostInRun(), 0);
    }

    // What start-up needs of the move: whether there is one, and its progress in slices small
    // enough for a window to repaint in between, ending with the count.
    void moveReportsProgressAndCount()
    {
        m_history->close();
        // init() has already made an empty history; without its file the next open starts as on a
        // first run after an update.
        QFile::remove(historyPath());
        QVERIFY(!ApplyHistory::hasRecordsToMove());
        QVERIFY(addOldRecords(QSqlDatabase::database(), 4500, 1));
        QVERIFY(ApplyHistory::hasRecordsToMove());

        QList<QPair<qint64, qint64>> steps;
        QVERIFY(m_history->open(ApplyHistory::pathBesideLinks(), [&](qint64 done, qint64 total) {
            steps.append({done, total});
            // A progress window repaints here; the history is not read meanwhile.
            QCoreApplication::processEvents();
        }));
        // One step of 0 before the work, giving a window the total, then one after each 2000
        // records, and a last one for the remaining 500.
        const QList<QPair<qint64, qint64>> expected = {{0, 4500}, {2000, 4500}, {4000, 4500}, {4500, 4500}};
        QCOMPARE(steps, expected);
        QCOMPARE(m_history->movedRecords(), 4500);
        QCOMPARE(m_history->count(ApplyFilter()), 4500);
        QVERIFY(!ApplyHistory::hasRecordsToMove());

        // The next start has nothing to move and says so.
        m_history->close();
        // Emptied so that the check sees this open alone: with nothing to move the callback is not
        // called at all, not even with a total of 0.
        steps.clear();
        QVERIFY(m_history->open(ApplyHistory::pathBesideLinks(), [&](qint64 done, qint64 total) {
            steps.append({done, total});
        }));
        QVERIFY(steps.isEmpty());
        QCOMPARE(m_history->movedRecords(), 0);
        QCOMPARE(m_history->count(ApplyFilter()), 4500);
    }

    // Opening another folder's file closes the first after its queued records; each folder keeps its
    // own. An owner that goes away writes what was queued; with no file open a record is lost, and
    // said so.
    void openCloseOpenOnAnotherFolder()
    {
        QTemporaryDir other;
        const QString otherPath = other.filePath(ApplyHistory::fileName());
        ApplyHistoryRecorder recorder(QStringLiteral("枚举抢购"), nullptr, m_history.get());
        recorder.beginRun();
        for (int i = 0; i < 200; ++i)
            recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("here %1").arg(i), QString()));
        // No close() or flush() before it, so the 200 queued records must reach the first file
        // during the switch. The 0 below shows that none went to the new one; the first file is
        // counted after it is opened again.
        QVERIFY(m_history->open(otherPath));
        QCOMPARE(m_history->path(), otherPath);
        QCOMPARE(m_history->count(ApplyFilter()), 0);
        // The recorder is tied to the history object, not to a file, so the same recorder and run
        // now write to the other folder.
        recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("there"), QString()));
        QCOMPARE(titles(m_history->load()), QStringList({"there"}));
        m_history->close();
        QVERIFY(!m_history->isOpen());

        recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("nowhere"), QString()));
        QVERIFY(recorder.flush());
        // Still the same run, so a count of 1 also shows that the 201 records queued before the
        // close were not lost.
        QCOMPARE(recorder.lostInRun(), 1);

        QVERIFY(openHistory());
        QCOMPARE(m_history->path(), historyPath());
        QCOMPARE(m_history->count(ApplyFilter()), 200);

        {
            // While two histories exist, instance() stays with the first one.
            ApplyHistory second;
            QCOMPARE(ApplyHistory::instance(), m_history.get());
            QVERIFY(second.open(otherPath));
            ApplyHistoryRecorder secondRecorder(QStringLiteral("自定义抢购"), nullptr, &second);
            // Nothing here flushes or closes. At the end of the block the recorder goes first,
            // then the history, whose destructor has to write what is still queued.
            secondRecorder.beginRun();
            for (int i = 0; i < 300; ++i)
                secondRecorder.record(
                    record(QDateTime::currentDateTime(), QStringLiteral("late %1").arg(i), QString()));
        }
        QVERIFY(m_history->open(otherPath));
        // One record, "there", from the first part and the 300 from the second history.
        QCOMPARE(m_history->count(ApplyFilter()), 301);
        // Also moves the history off the other folder, which is deleted when this function
        // returns.
        QVERIFY(m_history->open(historyPath()));
        QCOMPARE(m_history->count(ApplyFilter()), 200);
    }

    // The move from the links file: once, ids and contents kept, the links untouched.
    void recordsMoveOnceFromTheLinksFile()
    {
        m_history->close();
        QFile::remove(historyPath());
        QSqlDatabase links = QSqlDatabase::database();
        QSqlQuery(QStringLiteral("insert into tbProduct(murl) values('http://h/item/1.html')"), links);
        QSqlQuery(QStringLiteral("insert into tbProduct(murl) values('http://h/item/2.html')"), links);
        QVERIFY(addOldRecords(links, 300, 1));

        QVERIFY(openHistory());
        // The old table is gone as a whole, not merely emptied.
        QVERIFY(!links.tables().contains(ApplyHistoryStore::tableName()));
        QCOMPARE(linksIn(links), QStringList({"http://h/item/1.html", "http://h/item/2.html"}));
        QCOMPARE(m_history->count(ApplyFilter()), 300);
        const QList<ApplyRecord> moved = m_history->load();
        QCOMPARE(moved.size(), 300);
        // Newest first, so record 300 leads, still under its old id.
        QCOMPARE(moved.first().id, 300);
        QCOMPARE(moved.first().title, QStringLiteral("old 300"));
        QCOMPARE(moved.last().link, QStringLiteral("http://127.0.0.1/item/1.html"));
        QCOMPARE(m_history->count(ApplyFilter {QDate(), QStringLiteral("已抢购")}), 100);

        // A second start: nothing to move, nothing doubled; new records go on after the old ids.
        m_history->close();
        QVERIFY(openHistory());
        QCOMPARE(m_history->count(ApplyFilter()), 300);
        QVERIFY(direct().add(record(QDateTime::currentDateTime(), QStringLiteral("new"), QString())));
        // One past the highest id moved, so a new record never takes the id of an old one.
        QCOMPARE(m_history->load().first().id, 301);
        QCOMPARE(linksIn(links), QStringList({"http://h/item/1.html", "http://h/item/2.html"}));
    }

    // A start that ended after the copy but before the removal from the links file: the next start
    // finds the records on both sides and neither doubles nor loses one. A record whose id was taken
    // by another one meanwhile keeps its content under a new id.
    void interruptedMoveNeitherDoublesNorLoses()
    {
        QSqlDatabase links = QSqlDatabase::database();
        // The links side has "old 1" to "old 200". The history gets the first 150 with the same
        // ids and contents, which is how a finished part of a copy looks, and below a different
        // record under id 200.
        QVERIFY(addOldRecords(links, 200, 1));
        // The copy that had been made: the first 150 of them, and one record written since under id 200.
        QVERIFY(addOldRecords(m_history->database(), 150, 1));
        ApplyRecord since = record(QDateTime::currentDateTime(), QStringLiteral("since"), QString());
        QSqlQuery taken(m_history->database());
        // Written with plain SQL because the id has to be chosen here to make the clash.
        QVERIFY(taken.exec(QStringLiteral("insert into tbApplyLog (hid, htime, htitle, hproduct) values "
                                          "(200, %1, 'since', '')")
                               .arg(since.time.toMSecsSinceEpoch())));
        QSqlQuery(QStringLiteral("insert into tbProduct(murl) values('http://h/item/9.html')"), links);
        // Checks the starting point: the links file still holds all its records before the history
        // is opened again.
        QCOMPARE(oldRecordCount(), 200);

        m_history->close();
        QVERIFY(openHistory());
        QVERIFY(!links.tables().contains(ApplyHistoryStore::tableName()));
        const QList<ApplyRecord> all = m_history->load();
        // The 150 present on both sides count once, 151 to 199 come over, "old 200" comes under a
        // new id, and "since" stays: 200 + 1.
        QCOMPARE(all.size(), 201);
        QStringList seen = titles(all);
        // The size is unchanged after removing duplicates, so no title was stored twice; the loop
        // below then shows that none is missing.
        seen.removeDuplicates();
        QCOMPARE(seen.size(), 201);
        for (int id = 1; id <= 200; ++id)
            QVERIFY2(seen.contains(QStringLiteral("old %1").arg(id)), qPrintable(QString::number(id)));
        QVERIFY(seen.contains(QStringLiteral("since")));
        QCOMPARE(m_history->count(ApplyFilter()), 201);
        QCOMPARE(linksIn(links), QStringList({"http://h/item/9.html"}));
    }

    // A history file that is no database is set aside; a busy or healthy one never is.
    void damagedHistoryFileIsSetAside()
    {
        m_history->close();
        // The empty suffix is the database itself. The side files go too, so that SQLite finds
        // nothing but the filler written next.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(historyPath() + QLatin1String(suffix));
        QFile file(historyPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Filler without the header that starts an SQLite file, so it cannot be read as a
        // database.
        file.write(QByteArray(8192, '\x5a'));
        file.close();
        QVERIFY(openHistory());
        const QStringList aside = QDir(m_dir->path()).entryList({QStringLiteral("history.db.damaged-*")});
        QCOMPARE(aside.size(), 1);
        // The same size as what was written, so the file was renamed with its content rather than
        // replaced or cut.
        QCOMPARE(QFileInfo(m_dir->filePath(aside.first())).size(), qint64(8192));
        QVERIFY(direct().add(record(QDateTime::currentDateTime(), QStringLiteral("after"), QString())));
        QCOMPARE(m_history->count(ApplyFilter()), 1);
    }

    // Another program holding the write lock: the records wait (reads go on meanwhile), the run is
    // told it is the lock, and they all go in when it ends; only those beyond the bound are lost.
    void lockedFileKeepsRecordsUntilItIsFree()
    {
        ApplyHistoryRecorder recorder(QStringLiteral("枚举抢购"), nullptr, m_history.get());
        QSignalSpy lost(&recorder, &ApplyHistoryRecorder::recordLost);
        QSignalSpy waiting(&recorder, &ApplyHistoryRecorder::recordsWaiting);
        QSignalSpy lockChanged(m_history.get(), &ApplyHistory::lockChanged);
        recorder.beginRun();
        // Written before the lock, so that there is one stored record to read while it is held.
        recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("before"), QString()));
        QVERIFY(recorder.flush());

        const QString other = QStringLiteral("other_program");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            db.setDatabaseName(historyPath());
            QVERIFY(db.open());
            QSqlQuery hold(db);
            // "immediate" takes the write lock now instead of at the first write. The table
            // created next makes it a transaction with real changes, and the rollback at the end
            // removes it again.
            QVERIFY2(hold.exec(QStringLiteral("begin immediate")), qPrintable(hold.lastError().text()));
            QVERIFY(hold.exec(QStringLiteral("create table other_program_table(x)")));

            const int extra = 7;
            // Seven more than may wait, so exactly those seven should be lost and the others kept.
            for (int i = 0; i < ApplyHistoryWriter::kMaxWaiting + extra; ++i)
                recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("held %1").arg(i), QString()));
            // The writer reports the lock from its own thread, so the event loop has to run until
            // the signal arrives; the long limit is for slow machines.
            QTRY_COMPARE_WITH_TIMEOUT(lockChanged.count(), 1, 30000);
            QCOMPARE(lockChanged.first().first().toBool(), true);
            QVERIFY(m_history->isLocked());
            QCOMPARE(waiting.count(), 1);
            QCOMPARE(waiting.first().first().toString(), ApplyHistoryRecorder::waitingMessage());
            // The text must not blame a full disk, which would send the user looking in the wrong
            // place.
            QVERIFY(!waiting.first().first().toString().contains(QStringLiteral("磁盘已满")));
            // Reading does not wait for the lock to end.
            QCOMPARE(m_history->count(ApplyFilter()), 1);
            QTRY_COMPARE_WITH_TIMEOUT(recorder.lostInRun(), extra, 30000);
            // Seven records lost, one signal, and the message carries the lock as its reason.
            QCOMPARE(lost.count(), 1);
            QCOMPARE(lost.first().first().toString(),
                ApplyHistoryRecorder::lostMessage(QStringLiteral("database is locked")));
            QVERIFY(lost.first().first().toString().contains(QStringLiteral("锁定")));

            // Ends the other program's transaction without a trace and frees the lock. The block
            // then drops the query and the handle before removeDatabase().
            QVERIFY(hold.exec(QStringLiteral("rollback")));
            db.close();
        }
        QSqlDatabase::removeDatabase(other);

        QTRY_COMPARE_WITH_TIMEOUT(lockChanged.count(), 2, 30000);
        QCOMPARE(lockChanged.last().first().toBool(), false);
        // The same signal announces both the start and the end of the waiting; the text tells them
        // apart.
        QCOMPARE(waiting.count(), 2);
        QCOMPARE(waiting.last().first().toString(), ApplyHistoryRecorder::unlockedMessage());
        QVERIFY(recorder.flush());
        QCOMPARE(m_history->count(ApplyFilter()), qint64(1 + ApplyHistoryWriter::kMaxWaiting));
        const QList<ApplyRecord> stored = m_history->load();
        QCOMPARE(stored.size(), 1 + ApplyHistoryWriter::kMaxWaiting);
        // Comparing by title in a set makes the lookups below quick and independent of the order.
        QSet<QString> kept;
        for (const ApplyRecord& each : stored)
            kept.insert(each.title);
        // The first ones queued are those kept, in full.
        for (int i = 0; i < ApplyHistoryWriter::kMaxWaiting; ++i)
            QVERIFY2(kept.contains(QStringLiteral("held %1").arg(i)), qPrintable(QString::number(i)));
        // Equal to "extra", whose scope has ended. Writing the waiting records after the lock must
        // not add to the losses.
        QCOMPARE(recorder.lostInRun(), 7);
    }

    void csvField_data()
    {
        // Two rules are checked together. A comma, quote, CR or LF puts the field in quotes and
        // doubles the quotes inside it; a first character that could start a formula gets an
        // apostrophe before it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("保湿面霜 50ml") << QStringLiteral("保湿面霜 50ml");
        // An empty text stays empty and is not written as a pair of quotes.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("comma") << QStringLiteral("面霜,买一送一") << QStringLiteral("\"面霜,买一送一\"");
        // Each of the two quotes is doubled and a pair goes around the whole, so the field opens
        // with three.
        QTest::newRow("quotes") << QStringLiteral("\"限量\"版") << QStringLiteral("\"\"\"限量\"\"版\"");
        QTest::newRow("newline") << QStringLiteral("第一行\n第二行") << QStringLiteral("\"第一行\n第二行\"");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\r\nb\"");
        QTest::newRow("all of them") << QStringLiteral("a,\"b\"\nc") << QStringLiteral("\"a,\"\"b\"\"\nc\"");
        // Neither character calls for quoting, since the separator is a comma.
        QTest::newRow("semicolon and apostrophe") << QStringLiteral("a;b'c") << QStringLiteral("a;b'c");
        // What a spreadsheet would run as a formula starts with an apostrophe.
        QTest::newRow("= hyperlink") << QStringLiteral("=HYPERLINK(\"http://x/?a=\"&B2,\"领取\")")
                                     << QStringLiteral("\"'=HYPERLINK(\"\"http://x/?a=\"\"&B2,\"\"领取\"\")\"");
        QTest::newRow("+") << QStringLiteral("+1+1") << QStringLiteral("'+1+1");
        QTest::newRow("-") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
        QTest::newRow("@") << QStringLiteral("@SUM(1)") << QStringLiteral("'@SUM(1)");
        QTest::newRow("tab") << QStringLiteral("\t=1+1") << QStringLiteral("'\t=1+1");
        // Both rules at once: the apostrophe goes in first, then the quotes that the CR needs go
        // around it. A tab, as above, takes the apostrophe alone.
        QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
        QTest::newRow("= alone") << QStringLiteral("=") << QStringLiteral("'=");
        // Only the first character decides, and a leading blank, as in the next row, is not
        // skipped to find it.
        QTest::newRow("= not first") << QStringLiteral("a=1+1") << QStringLiteral("a=1+1");
        QTest::newRow("blank then =") << QStringLiteral(" =1") << QStringLiteral(" =1");
    }

    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(ApplyHistoryCsv::field(text), field);
    }

    void csvFileHasBomHeaderAndQuotedRows()
    {
        // Month, day, hour and second have one digit each, to show that they are padded with
        // zeros. The title needs every kind of quoting, and the pass of 3 appears in the state
        // text as well as in the last column.
        ApplyRecord r = record(QDateTime(QDate(2026, 5, 1), QTime(9, 30, 5)), QStringLiteral("面霜,\"大瓶\"\n新款"),
            QStringLiteral("已抢购"), 3);
        const QByteArray csv = ApplyHistoryCsv::toCsv({r});
        // The byte order mark lets spreadsheets recognise UTF-8. It takes three bytes, which are
        // cut off before the text is compared.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(csv.mid(3));
        // Rows end in CR LF, the last one too, while the line break inside the title stays a bare
        // LF as it was entered.
        QCOMPARE(text,
            QStringLiteral("时间,账号,页面,商品链接,商品名称,按钮文字,申请状态,商品状态,轮次\r\n"
                           "2026-05-01 09:30:05,demo,枚举抢购,http://127.0.0.1/item/1.html,"
                           "\"面霜,\"\"大瓶\"\"\n新款\",抢购成功,正在抢购(第3次),已抢购,3\r\n"));

        const QString path = m_dir->filePath(QStringLiteral("记录.csv"));
        QString error;
        // The file must hold the same bytes as toCsv() gives, here under a name that is not ASCII.
        QVERIFY(ApplyHistoryCsv::write(path, {r}, &error));
        QVERIFY(error.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), csv);
    }

    // The streamed export writes what the query gives, page by page; cancelled, it leaves nothing,
    // not even over an older file of the same name.
    void streamedExportAndCancel()
    {
        QList<ApplyRecord> records;
        const QDateTime start = QDateTime::currentDateTime().addSecs(-5000);
        // One second apart, so the order is certain. Titles begin with "=" to take the apostrophe
        // through the streamed path, and states alternate between empty and written.
        for (int i = 0; i < 5000; ++i)
            records << record(
                start.addSecs(i), QStringLiteral("=t%1").arg(i), i % 2 ? QStringLiteral("已抢购") : QString());
        QVERIFY(direct().addAll(records));

        const QString path = m_dir->filePath(QStringLiteral("all.csv"));
        QList<qint64> steps;
        QString error;
        qint64 written = 0;
        QSqlQuery query = m_history->select(ApplyFilter(), QString(), true);
        QVERIFY(ApplyHistoryCsv::writeQuery(
            path, query,
            [&](qint64 n) {
                // Returning true lets the export go on.
                steps << n;
                return true;
            },
            &error, &written));
        QCOMPARE(written, 5000);
        // Reported after each full 2000 rows; the last 1000 do not fill a page, so the total comes
        // through "written" instead.
        QCOMPARE(steps, QList<qint64>({2000, 4000}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        // The streamed file and the one built in memory must not differ in a byte, neither in
        // order nor in format.
        QCOMPARE(whole, ApplyHistoryCsv::toCsv(m_history->load()));
        QVERIFY(whole.contains("'=t4999"));

        const QString other = m_dir->filePath(QStringLiteral("cancelled.csv"));
        QSqlQuery again = m_history->select(ApplyFilter(), QString(), true);
        // The first report comes with 2000, for which the callback returns false, so the export
        // stops there with part of the rows already handled.
        QVERIFY(!ApplyHistoryCsv::writeQuery(
            other, again, [](qint64 n) { return n < 2000; }, &error, &written));
        // Cancelling is the user's choice, not a failure: the call returns false but gives no
        // message.
        QVERIFY(error.isEmpty());
        QVERIFY(!QFileInfo::exists(other));
        // Over an older export: that one stays as it was.
        QSqlQuery third = m_history->select(ApplyFilter(), QString(), true);
        QVERIFY(!ApplyHistoryCsv::writeQuery(
            path, third, [](qint64) { return false; }, &error, &written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), whole);
        // The pattern also matches a name with something added after .csv, so a temporary file
        // left beside the target would be found.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.csv*")}), QStringList({"all.csv"}));
    }

    // The user learns why in Chinese; the place stays as it was.
    void unwritablePathLeavesNothing_data()
    {
        QTest::addColumn<QString>("name"); // "ro:" and "full:" name a file on the failing disks
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << QStringLiteral("no/such/folder/a.csv") << "找不到文件或文件夹";
        QTest::newRow("a folder") << QStringLiteral("folder") << "这是一个文件夹";
        // Linux keeps /proc to itself and lets nobody create files there, not even root, so the
        // row holds for any user running the test.
        QTest::newRow("system folder") << QStringLiteral("/proc/korvel-history.csv") << "找不到文件或文件夹";
        QTest::newRow("no name") << QString() << "没有文件名";
        QTest::newRow("read-only disk") << QStringLiteral("ro:a.csv") << "磁盘只读";
        QTest::newRow("disk full") << QStringLiteral("full:a.csv") << "磁盘已满";
    }

    void unwritablePathLeavesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // Absolute and empty names are used as they are; others land in the test's folder. The
        // rows for the failing disks get their real path below.
        QString path = name.startsWith(QLatin1Char('/')) || name.isEmpty() ? name : m_dir->filePath(name);
        QString disk;
        if (name.startsWith(QLatin1String("ro:")) || name.startsWith(QLatin1String("full:"))) {
            // Where the disks cannot be set up, these two rows are skipped with the reason and the
            // other rows still run.
            if (!m_disks.isReady())
                QSKIP(qPrintable(QStringLiteral("no test disk: ") + m_disks.reason()));
            disk = name.startsWith(QLatin1String("ro:")) ? m_disks.readOnlyFolder() : m_disks.fullFolder();
            path = QDir(disk).filePath(name.section(QLatin1Char(':'), 1));
        }
        // Made for every row and before the listing, so it is part of the state that must come out
        // unchanged. The "a folder" row uses it as the target.
        QDir(m_dir->path()).mkpath(QStringLiteral("folder"));
        const QStringList before
            = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Larger than the full disk's room, so that it fills up part way.
        const QString longTitle(40000, QLatin1Char('t'));
        QString error;
        QVERIFY(!ApplyHistoryCsv::write(path, {record(QDateTime::currentDateTime(), longTitle, QString())}, &error));
        QCOMPARE(error, QStringLiteral("无法保存到 %1：%2").arg(QDir::toNativeSeparators(path), reason));
        // The streamed export says the same, and keeps the system's own text for the log.
        QVERIFY(direct().add(record(QDateTime::currentDateTime(), longTitle, QString())));
        QSqlQuery query = m_history->select(ApplyFilter(), QString(), true);
        QString streamed;
        QString systemError;
        qint64 written = 0;
        // An empty progress callback is accepted: the export runs without reporting.
        QVERIFY(!ApplyHistoryCsv::writeQuery(path, query, {}, &streamed, &written, {}, &systemError));
        QCOMPARE(streamed, error);
        // Without a file name the export fails before the system is asked, so this row alone has
        // no system text.
        QCOMPARE(systemError.isEmpty(), name.isEmpty());
        // The message for the user must not contain the system's text. The second half is needed
        // because any string contains the empty one.
        QVERIFY(!error.contains(systemError) || systemError.isEmpty());
        // Neither a partial target nor a temporary file may remain, hidden ones included; the
        // folder used as a target and the failing disk are checked the same way below.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("folder"))).isEmpty());
        if (!disk.isEmpty())
            QVERIFY(QDir(disk).isEmpty());
    }
};

// Starts a QCoreApplication, which gives the event loop that the signals between threads need,
// without requiring a display.
QTEST_GUILESS_MAIN(TestApplyHistory)
#include "test_apply_history.moc"
