// The run history: records in a real SQLite file, newest first with day and state filters,
// retention, a read-only database that loses records without stopping anything, and the CSV export.

#include "history/ApplyHistory.h"
#include "history/ApplyHistoryCsv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestApplyHistory : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString dbPath() const { return m_dir.filePath(QStringLiteral("history.db")); }

    bool openDatabase(bool readOnly)
    {
        closeDatabase();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(dbPath());
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        return db.open();
    }

    void closeDatabase()
    {
        if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
            return;
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }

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

    static QStringList titles(const QList<ApplyRecord>& records)
    {
        QStringList result;
        for (const ApplyRecord& r : records)
            result << r.title;
        return result;
    }

private slots:
    void init()
    {
        QFile::remove(dbPath());
        QVERIFY(openDatabase(false));
        QVERIFY(ApplyHistoryStore().prepare());
        QVERIFY(ApplyHistoryStore().prepare()); // again at every start: no harm
    }

    void cleanupTestCase() { closeDatabase(); }

    void newestFirstWithFilters()
    {
        ApplyHistoryStore store;
        const QDateTime today(QDate::currentDate(), QTime(10, 0));
        const QDateTime yesterday = today.addDays(-1);
        QVERIFY(store.add(record(yesterday, QStringLiteral("a"), QStringLiteral("已抢购"))));
        QVERIFY(store.add(record(today.addSecs(60), QStringLiteral("c"), QStringLiteral("即将上线"))));
        QVERIFY(store.add(record(today, QStringLiteral("b"), QStringLiteral("已抢购"))));
        QVERIFY(store.add(record(today.addSecs(120), QStringLiteral("d"), QString())));

        const QList<ApplyRecord> all = store.load();
        QCOMPARE(titles(all), QStringList({"d", "c", "b", "a"}));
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
        QCOMPARE(titles(store.load(QDate(), QStringLiteral("已抢购"))), QStringList({"b", "a"}));
        QCOMPARE(titles(store.load(today.date(), QStringLiteral("已抢购"))), QStringList({"b"}));
        QVERIFY(store.load(today.date().addDays(1)).isEmpty());
        QCOMPARE(store.days(), QList<QDate>({today.date(), yesterday.date()}));
        QCOMPARE(store.productStates(), QStringList({QStringLiteral("即将上线"), QStringLiteral("已抢购")}));
    }

    void retentionRemovesOldRecords()
    {
        ApplyHistoryStore store;
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(store.add(record(now.addDays(-200), QStringLiteral("old"), QStringLiteral("已抢购"))));
        QVERIFY(store.add(record(now.addDays(-90).addSecs(-60), QStringLiteral("just too old"), QString())));
        QVERIFY(store.add(record(now.addDays(-90).addSecs(60), QStringLiteral("just kept"), QString())));
        QVERIFY(store.add(record(now, QStringLiteral("new"), QString())));
        QCOMPARE(store.removeOlderThan(90, now), 2);
        QCOMPARE(titles(store.load()), QStringList({"new", "just kept"}));
        QCOMPARE(store.removeOlderThan(90, now), 0);
        QCOMPARE(store.removeOlderThan(1, now), 1);
        QCOMPARE(titles(store.load()), QStringList({"new"}));
    }

    // A database that cannot be written loses the records; the first loss of each run is reported once.
    void readOnlyDatabaseLosesRecordsQuietly()
    {
        QVERIFY(openDatabase(true));
        ApplyHistoryRecorder recorder(QStringLiteral("自定义抢购"));
        QSignalSpy lost(&recorder, &ApplyHistoryRecorder::recordLost);
        QSignalSpy recorded(&recorder, &ApplyHistoryRecorder::recorded);
        recorder.beginRun();
        QVERIFY(!recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("x"), QString())));
        QVERIFY(!recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("y"), QString())));
        QCOMPARE(recorder.lostInRun(), 2);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.first().first().toString(), ApplyHistoryRecorder::lostMessage());
        QCOMPARE(recorded.count(), 0);
        recorder.beginRun();
        QVERIFY(!recorder.record(record(QDateTime::currentDateTime(), QStringLiteral("z"), QString())));
        QCOMPARE(lost.count(), 2);

        // Written again once the database can be written.
        QVERIFY(openDatabase(false));
        recorder.beginRun();
        QVERIFY(recorder.record(record(QDateTime(), QStringLiteral("w"), QString())));
        QCOMPARE(recorded.count(), 1);
        const QList<ApplyRecord> stored = ApplyHistoryStore().load();
        QCOMPARE(titles(stored), QStringList({"w"}));
        QCOMPARE(stored.first().tab, QStringLiteral("自定义抢购"));
        QVERIFY(qAbs(stored.first().time.secsTo(QDateTime::currentDateTime())) < 600);
    }

    void csvField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("保湿面霜 50ml") << QStringLiteral("保湿面霜 50ml");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("comma") << QStringLiteral("面霜,买一送一") << QStringLiteral("\"面霜,买一送一\"");
        QTest::newRow("quotes") << QStringLiteral("\"限量\"版") << QStringLiteral("\"\"\"限量\"\"版\"");
        QTest::newRow("newline") << QStringLiteral("第一行\n第二行") << QStringLiteral("\"第一行\n第二行\"");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\r\nb\"");
        QTest::newRow("all of them") << QStringLiteral("a,\"b\"\nc") << QStringLiteral("\"a,\"\"b\"\"\nc\"");
        QTest::newRow("semicolon and apostrophe") << QStringLiteral("a;b'c") << QStringLiteral("a;b'c");
    }

    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(ApplyHistoryCsv::field(text), field);
    }

    void csvFileHasBomHeaderAndQuotedRows()
    {
        ApplyRecord r = record(QDateTime(QDate(2026, 5, 1), QTime(9, 30, 5)), QStringLiteral("面霜,\"大瓶\"\n新款"),
            QStringLiteral("已抢购"), 3);
        const QByteArray csv = ApplyHistoryCsv::toCsv({r});
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(csv.mid(3));
        QCOMPARE(text,
            QStringLiteral("时间,账号,页面,商品链接,商品名称,按钮文字,申请状态,商品状态,轮次\r\n"
                           "2026-05-01 09:30:05,demo,枚举抢购,http://127.0.0.1/item/1.html,"
                           "\"面霜,\"\"大瓶\"\"\n新款\",抢购成功,正在抢购(第3次),已抢购,3\r\n"));

        const QString path = m_dir.filePath(QStringLiteral("记录.csv"));
        QString error;
        QVERIFY(ApplyHistoryCsv::write(path, {r}, &error));
        QVERIFY(error.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), csv);
    }

    void unwritablePathLeavesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("no/such/folder/a.csv"));
        QTest::newRow("a folder") << m_dir.filePath(QStringLiteral("folder"));
        QTest::newRow("system folder") << QStringLiteral("/proc/korvel-history.csv");
        QTest::newRow("no name") << QString();
    }

    void unwritablePathLeavesNothing()
    {
        QFETCH(QString, path);
        QDir(m_dir.path()).mkpath(QStringLiteral("folder"));
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QString error;
        QVERIFY(!ApplyHistoryCsv::write(
            path, {record(QDateTime::currentDateTime(), QStringLiteral("t"), QString())}, &error));
        QVERIFY2(error.startsWith(QStringLiteral("无法保存到 ")), qPrintable(error));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("folder"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApplyHistory)
#include "test_apply_history.moc"
