// The history tab: nothing read before it is shown, newest first, filters by day and state as
// queries, a count and a chart per day and state, sorting through the query, new records shown while
// a run writes them, the export with its cancel and a clear message when the file cannot be written.

#include "config/ConfigValues.h"
#include "grab/ApplyHistoryChart.h"
#include "grab/ApplyHistoryPage.h"
#include "history/ApplyHistory.h"
#include "history/ApplyHistoryModel.h"
#include "kit/AppServices.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QBarSet>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestApplyHistoryPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ApplyHistory> m_history;

    static ApplyRecord make(const QDateTime& time, const QString& title, const QString& productState)
    {
        ApplyRecord r;
        r.time = time;
        r.account = QStringLiteral("demo");
        r.tab = QStringLiteral("自定义抢购");
        r.link = QStringLiteral("http://127.0.0.1/item/7.html");
        r.title = title;
        r.caption = productState;
        r.applyState = productState.isEmpty() ? QString() : QStringLiteral("正在抢购(第1次)");
        r.productState = productState;
        r.pass = 1;
        return r;
    }

    // Plain SQL on the history's connection, past the writer.
    ApplyHistoryStore direct() const { return ApplyHistoryStore(m_history->database()); }

    void add(const QDateTime& time, const QString& title, const QString& productState)
    {
        QVERIFY(direct().add(make(time, title, productState)));
    }

    // The shown rows of a column, once every page of them is read.
    static QStringList column(const ApplyHistoryPage& page, int column)
    {
        ApplyHistoryModel* model = page.model();
        const bool read = QTest::qWaitFor(
            [model] {
                model->readRows(0, model->rowCount() - 1);
                return !model->isReading();
            },
            30000);
        if (!read)
            return {QStringLiteral("(not read)")};
        QStringList texts;
        for (int row = 0; row < page.model()->rowCount(); ++row)
            texts << page.model()->index(row, column).data().toString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        if (!G_COMMON)
            AppServices::adopt(new CommonKor);
        MessageBoxes::setTestMode(true);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("links.db")));
        QVERIFY(db.open());
        // The application's history, opened as start-up does; the page finds it.
        m_history = std::make_unique<ApplyHistory>();
        QCOMPARE(ApplyHistory::instance(), m_history.get());
        QVERIFY(m_history->open(ApplyHistory::pathBesideLinks()));
        ConfigDefaults::reset();
    }

    void cleanup()
    {
        m_history.reset();
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        m_dir.reset();
    }

    void pageShowsFiltersAndExports()
    {
        G_HISTORY_DAYS = 30;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime yesterday = now.addDays(-1);
        add(now.addDays(-31), QStringLiteral("too old"), QStringLiteral("已抢购"));
        add(yesterday, QStringLiteral("昨天, \"引号\""), QStringLiteral("已抢购"));
        add(now.addSecs(-60), QStringLiteral("earlier today"), QStringLiteral("即将上线"));
        add(now, QStringLiteral("latest"), QStringLiteral("已抢购"));

        ApplyHistoryPage page;
        QCOMPARE(m_history->path(), m_dir->filePath(ApplyHistory::fileName()));
        QVERIFY(!page.loaded());
        QCOMPARE(page.model()->rowCount(), 0);
        QVERIFY(page.summaryLabel()->text().isEmpty());
        // After the start the record older than the setting goes, on the writer's thread.
        QSignalSpy pruned(m_history.get(), &ApplyHistory::pruned);
        QVERIFY(pruned.wait(ApplyHistoryPage::kPruneDelayMs + 10000));
        QCOMPARE(m_history->load().size(), 3);

        page.show();
        QVERIFY(page.loaded());
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle),
            QStringList({"latest", "earlier today", QStringLiteral("昨天, \"引号\"")}));
        QCOMPARE(page.summaryLabel()->text(), QStringLiteral("共 3 条"));
        QCOMPARE(page.model()->index(0, ApplyHistoryPage::ColTab).data().toString(), QStringLiteral("自定义抢购"));
        QCOMPARE(page.model()->index(0, ApplyHistoryPage::ColTime).data().toString(),
            now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

        // Filters: the day list holds the days with records, the state list the states that occur.
        QCOMPARE(page.dayFilter()->count(), 3);
        QCOMPARE(page.dayFilter()->itemText(0), QStringLiteral("全部日期"));
        QCOMPARE(page.dayFilter()->itemData(1).toDate(), now.date());
        page.dayFilter()->setCurrentIndex(2);
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle), QStringList({QStringLiteral("昨天, \"引号\"")}));
        QCOMPARE(page.summaryLabel()->text(), QStringLiteral("共 1 条"));
        page.dayFilter()->setCurrentIndex(0);
        page.stateFilter()->setCurrentIndex(page.stateFilter()->findText(QStringLiteral("已抢购")));
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle), QStringList({"latest", QStringLiteral("昨天, \"引号\"")}));

        // Sorting by a column orders the query; the time column gives the newest first again.
        page.view()->sortByColumn(ApplyHistoryPage::ColTitle, Qt::AscendingOrder);
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle), QStringList({"latest", QStringLiteral("昨天, \"引号\"")}));
        page.view()->sortByColumn(ApplyHistoryPage::ColTitle, Qt::DescendingOrder);
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle), QStringList({QStringLiteral("昨天, \"引号\""), "latest"}));
        page.view()->sortByColumn(ApplyHistoryPage::ColTime, Qt::DescendingOrder);

        // A record just queued shows after a reload, with the filters kept.
        ApplyHistoryRecorder recorder(QStringLiteral("自定义抢购"));
        recorder.beginRun();
        recorder.record(make(now.addSecs(1), QStringLiteral("newer"), QStringLiteral("已抢购")));
        page.reload();
        QCOMPARE(page.stateFilter()->currentText(), QStringLiteral("已抢购"));
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle).first(), QStringLiteral("newer"));

        // Export: exactly the records shown.
        MessageBoxes::clearShown();
        const QString path = m_dir->filePath(QStringLiteral("out.csv"));
        QVERIFY(page.exportTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll().mid(3));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 1 + 3);
        QVERIFY(text.contains(QStringLiteral("\"昨天, \"\"引号\"\"\"")));
        QVERIFY(!text.contains(QStringLiteral("earlier today")));
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY(MessageBoxes::shown().first().text.contains(QStringLiteral("已导出 3 条申请记录")));

        // An unwritable place: a clear message, nothing written.
        const QString bad = m_dir->filePath(QStringLiteral("missing/folder/out.csv"));
        QVERIFY(!page.exportTo(bad));
        QCOMPARE(MessageBoxes::shown().size(), 2);
        QVERIFY(MessageBoxes::shown().last().text.contains(QStringLiteral("无法保存到 ")));
        QVERIFY(!QFile::exists(bad));
    }

    // The chart has one bar per day shown and one stack part per product state, counting exactly
    // the records of that day and state; the filters narrow it as they narrow the rows.
    void chartCountsTheRecordsOfEachDayAndState()
    {
        const QDate today = QDate::currentDate();
        const QStringList states = {QStringLiteral("已抢购"), QStringLiteral("还有机会"), QString()};
        QList<ApplyRecord> records;
        QHash<QPair<QDate, QString>, int> expected;
        for (int i = 0; i < 600; ++i) {
            const QDate day = today.addDays(-(i * 7 % 5));
            const QString state = states.at(i * 13 % 3 == 0 ? 0 : (i % 2 ? 1 : 2));
            records << make(QDateTime(day, QTime(8 + i % 12, i % 60)), QStringLiteral("p%1").arg(i), state);
            ++expected[qMakePair(day, state)];
        }
        QVERIFY(direct().addAll(records));

        ApplyHistoryPage page;
        page.show();
        auto check = [&](const QDate& onlyDay, const QString& onlyState) {
            const QList<QDate>& days = page.chart()->days();
            QStackedBarSeries* series = page.chart()->series();
            QVERIFY(series);
            int total = 0;
            for (QBarSet* set : series->barSets()) {
                QString state;
                bool known = false;
                for (const QString& each : states) {
                    if (ApplyHistoryChart::stateLabel(each) == set->label()) {
                        state = each;
                        known = true;
                    }
                }
                QVERIFY2(known, qPrintable(set->label()));
                QVERIFY(onlyState.isEmpty() || state == onlyState);
                QCOMPARE(set->count(), days.size());
                for (int i = 0; i < days.size(); ++i) {
                    QCOMPARE(int(set->at(i)), expected.value(qMakePair(days.at(i), state)));
                    total += int(set->at(i));
                }
            }
            int wanted = 0;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if ((!onlyDay.isValid() || it.key().first == onlyDay)
                    && (onlyState.isEmpty() || it.key().second == onlyState))
                    wanted += it.value();
            }
            QCOMPARE(total, wanted);
            QCOMPARE(page.summaryLabel()->text(), QStringLiteral("共 %1 条").arg(wanted));
        };
        QCOMPARE(page.chart()->days().size(), 5);
        QCOMPARE(page.chart()->days().last(), today);
        QCOMPARE(page.chart()->series()->barSets().first()->label(), QStringLiteral("已抢购"));
        check(QDate(), QString());
        page.dayFilter()->setCurrentIndex(page.dayFilter()->findData(today.addDays(-2)));
        QCOMPARE(page.chart()->days(), QList<QDate>({today.addDays(-2)}));
        check(today.addDays(-2), QString());
        page.stateFilter()->setCurrentIndex(page.stateFilter()->findText(QStringLiteral("还有机会")));
        check(today.addDays(-2), QStringLiteral("还有机会"));

        // Records with no state written are offered too, under the chart's name for them.
        const int unwritten = page.stateFilter()->findText(QStringLiteral("未写状态"));
        QVERIFY(unwritten > 0);
        page.stateFilter()->setCurrentIndex(unwritten);
        const int wanted = expected.value(qMakePair(today.addDays(-2), QString()));
        QVERIFY(wanted > 0);
        QCOMPARE(page.summaryLabel()->text(), QStringLiteral("共 %1 条").arg(wanted));
        QCOMPARE(page.chart()->series()->barSets().size(), 1);
        QCOMPARE(page.chart()->series()->barSets().first()->label(), QStringLiteral("未写状态"));
        QTRY_COMPARE(page.model()->rowCount(), wanted);
        const QStringList unwrittenStates = column(page, ApplyHistoryPage::ColProductState);
        QCOMPARE(unwrittenStates.size(), wanted);
        for (const QString& state : unwrittenStates)
            QVERIFY2(state.isEmpty(), qPrintable(state));
        // Kept when the lists are read again.
        page.reload();
        QCOMPARE(page.stateFilter()->currentIndex(), unwritten);
    }

    // Records written while the tab is shown appear in it (and in its count) without a reload; a
    // large history is read only as far as the view shows it.
    void recordsOfARunAppearWhileShown()
    {
        QList<ApplyRecord> records;
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        for (int i = 0; i < 3000; ++i)
            records << make(start.addMSecs(i), QStringLiteral("old %1").arg(i), QStringLiteral("还有机会"));
        QVERIFY(direct().addAll(records));
        ApplyHistoryPage page;
        page.resize(900, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Every row counted, only the pages in sight read.
        QTRY_COMPARE(page.model()->rowCount(), 3000);
        QTRY_VERIFY(page.model()->isRowRead(0));
        QVERIFY(!page.model()->isRowRead(2999));
        QCOMPARE(page.summaryLabel()->text(), QStringLiteral("共 3000 条"));

        ApplyHistoryRecorder recorder(QStringLiteral("枚举抢购"));
        recorder.beginRun();
        recorder.record(make(QDateTime::currentDateTime(), QStringLiteral("just won"), QStringLiteral("已抢购")));
        QTRY_COMPARE(page.summaryLabel()->text(), QStringLiteral("共 3001 条"));
        QTRY_COMPARE(page.model()->index(0, ApplyHistoryPage::ColTitle).data().toString(), QStringLiteral("just won"));
        QCOMPARE(page.model()->index(0, ApplyHistoryPage::ColTab).data().toString(), QStringLiteral("枚举抢购"));
        QVERIFY(page.stateFilter()->findText(QStringLiteral("已抢购")) > 0);
        QVERIFY(!page.model()->isRowRead(3000));
        // The chart counts the new record too, in its own part of the stack.
        double total = 0;
        double won = 0;
        for (QBarSet* set : page.chart()->series()->barSets()) {
            for (int i = 0; i < set->count(); ++i) {
                total += set->at(i);
                if (set->label() == QStringLiteral("已抢购"))
                    won += set->at(i);
            }
        }
        QCOMPARE(total, 3001.0);
        QCOMPARE(won, 1.0);

        // Another record of a state and day already shown: the same bars, one more in them.
        recorder.record(make(QDateTime::currentDateTime(), QStringLiteral("won again"), QStringLiteral("已抢购")));
        QTRY_COMPARE(page.summaryLabel()->text(), QStringLiteral("共 3002 条"));
        won = 0;
        for (QBarSet* set : page.chart()->series()->barSets()) {
            for (int i = 0; i < set->count() && set->label() == QStringLiteral("已抢购"); ++i)
                won += set->at(i);
        }
        QCOMPARE(won, 2.0);

        // Scrolled down, the rows stay where they are while records come; a filter change goes to
        // the top of the new rows.
        QScrollBar* bar = page.view()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        const int scrolledTo = bar->value();
        const int topRow = page.view()->rowAt(0);
        QVERIFY(topRow > 100);
        QTRY_VERIFY(page.model()->isRowRead(topRow));
        const QString topTitle = page.model()->index(topRow, ApplyHistoryPage::ColTitle).data().toString();
        recorder.record(make(QDateTime::currentDateTime(), QStringLiteral("while scrolled"), QStringLiteral("已抢购")));
        QTRY_COMPARE(page.summaryLabel()->text(), QStringLiteral("共 3003 条"));
        QCOMPARE(bar->value(), scrolledTo);
        QCOMPARE(page.view()->rowAt(0), topRow);
        QCOMPARE(page.model()->index(topRow, ApplyHistoryPage::ColTitle).data().toString(), topTitle);
        page.stateFilter()->setCurrentIndex(page.stateFilter()->findText(QStringLiteral("还有机会")));
        QCOMPARE(bar->value(), 0);
        QTRY_COMPARE(page.model()->index(0, ApplyHistoryPage::ColTitle).data().toString(), QStringLiteral("old 2999"));
        QCOMPARE(page.model()->rowCount(), 3000);
    }

    // No records: the button says there is nothing to export and asks for no file; a direct export
    // writes none.
    void nothingToExport()
    {
        ApplyHistoryPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        MessageBoxes::clearShown();
        // A file dialog that opens all the same is noted and closed, so the test ends either way.
        bool dialogShown = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&dialogShown] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogShown = true;
                modal->close();
            }
        });
        closer.start(200);
        page.exportButton()->click();
        closer.stop();
        QVERIFY(!dialogShown);
        const QString said = QStringLiteral("<font color='red' size=4><B>没有可导出的申请记录。</B></font>");
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().text, said);

        const QString path = m_dir->filePath(QStringLiteral("empty.csv"));
        QVERIFY(!page.exportTo(path));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(MessageBoxes::shown().size(), 2);
        QCOMPARE(MessageBoxes::shown().last().text, said);
    }

    // An export cancelled half-way leaves no file and no message.
    void cancelledExportLeavesNoFile()
    {
        QList<ApplyRecord> records;
        const QDateTime start = QDateTime::currentDateTime().addSecs(-7200);
        for (int i = 0; i < 6000; ++i)
            records << make(start.addSecs(i), QStringLiteral("p%1").arg(i), QStringLiteral("还有机会"));
        QVERIFY(direct().addAll(records));
        ApplyHistoryPage page;
        page.show();
        MessageBoxes::clearShown();
        QList<qint64> seen;
        connect(&page, &ApplyHistoryPage::exportProgress, this, [&](qint64 written, qint64 total) {
            seen << written;
            QCOMPARE(total, 6000);
            if (written >= 2000) {
                auto* progress = page.findChild<QProgressDialog*>();
                QVERIFY(progress);
                QCOMPARE(progress->labelText(), QStringLiteral("正在导出 6000 条申请记录…"));
                progress->cancel();
            }
        });
        const QString path = m_dir->filePath(QStringLiteral("cancelled.csv"));
        QVERIFY(!page.exportTo(path));
        QCOMPARE(seen, QList<qint64>({2000}));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.csv*")}), QStringList());
        QVERIFY(MessageBoxes::shown().isEmpty());
        QVERIFY(!page.findChild<QProgressDialog*>());
    }
};

QTEST_MAIN(TestApplyHistoryPage)
#include "test_apply_history_page.moc"
