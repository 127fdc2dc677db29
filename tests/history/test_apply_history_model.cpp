// The paged history model against a real history file: the count of every filter, every column
// sorted both ways however the pages are reached (in order, backwards, by a jump to the end), the
// rows of one moment while records come and while old ones are removed, readers far apart, Qt's
// model checks, and the sort indexes an older file gets afterwards.

#include "history/ApplyHistory.h"
#include "history/ApplyHistoryModel.h"
#include "history/ApplyHistoryWriter.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <tuple>

namespace {

constexpr int kPage = ApplyHistoryModel::kPageRows;

QString fieldOf(const ApplyRecord& r, int column)
{
    switch (column) {
    case ApplyHistoryModel::ColAccount:
        return r.account;
    case ApplyHistoryModel::ColTab:
        return r.tab;
    case ApplyHistoryModel::ColTitle:
        return r.title;
    case ApplyHistoryModel::ColCaption:
        return r.caption;
    case ApplyHistoryModel::ColApplyState:
        return r.applyState;
    case ApplyHistoryModel::ColProductState:
        return r.productState;
    case ApplyHistoryModel::ColLink:
        return r.link;
    default:
        return QString();
    }
}

// The order the table should show: by the column, equal values by id (equal product states by time,
// then id), all the same way.
bool before(const ApplyRecord& a, const ApplyRecord& b, int column, bool ascending)
{
    auto key = [column](const ApplyRecord& r) {
        const QString time = QString::number(r.time.toMSecsSinceEpoch()).rightJustified(16, QLatin1Char('0'));
        if (column == ApplyHistoryModel::ColTime)
            return std::make_tuple(time, QString(), r.id);
        if (column == ApplyHistoryModel::ColPass)
            return std::make_tuple(QString::number(r.pass).rightJustified(6, QLatin1Char('0')), QString(), r.id);
        if (column == ApplyHistoryModel::ColProductState)
            return std::make_tuple(r.productState, time, r.id);
        return std::make_tuple(fieldOf(r, column), QString(), r.id);
    };
    return ascending ? key(a) < key(b) : key(b) < key(a);
}

} // namespace

class TestApplyHistoryModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ApplyHistory> m_history;
    QList<ApplyRecord> m_records;

    // count records over the last five days: titles, accounts and states repeat, so that equal
    // values need the id to keep their order; none is empty but the product state of every seventh.
    void fill(int count)
    {
        static const QStringList states
            = {QStringLiteral("还有机会"), QStringLiteral("已抢购"), QStringLiteral("活动结束")};
        const QDateTime start = QDateTime::currentDateTime().addDays(-4);
        QList<ApplyRecord> records;
        for (int i = 0; i < count; ++i) {
            ApplyRecord r;
            // Some records share a time: the id orders them.
            r.time = start.addSecs(qint64(i / 2) * 4 * 24 * 3600 / qMax(1, count / 2));
            r.account = QStringLiteral("acc%1").arg(i % 4);
            r.tab = i % 3 ? QStringLiteral("枚举抢购") : QStringLiteral("自定义抢购");
            r.link = QStringLiteral("http://127.0.0.1/item/%1.html").arg(i * 7 % 31);
            r.title = QStringLiteral("商品 %1").arg(i * 13 % 47);
            r.caption = i % 5 ? QStringLiteral("我要抢购") : QStringLiteral("已结束");
            r.applyState = QStringLiteral("正在抢购(第%1次)").arg(i % 9 + 1);
            // Every seventh with no state written.
            r.productState = i % 7 == 6 ? QString() : states.at(i * 5 % 3);
            r.pass = i % 11 + 1;
            records << r;
        }
        QVERIFY(ApplyHistoryStore(m_history->database()).addAll(records));
        m_records = records;
    }

    QList<ApplyRecord> expected(const ApplyFilter& filter, int column, bool ascending) const
    {
        QList<ApplyRecord> rows;
        for (const ApplyRecord& r : m_records) {
            const bool stateMatches = filter.noState
                ? r.productState.isEmpty()
                : filter.productState.isEmpty() || r.productState == filter.productState;
            if ((!filter.day.isValid() || r.time.date() == filter.day) && stateMatches)
                rows << r;
        }
        std::sort(rows.begin(), rows.end(), [column, ascending](const ApplyRecord& a, const ApplyRecord& b) {
            return before(a, b, column, ascending);
        });
        return rows;
    }

    // Waits until the model has read the rows first to last (and any refresh before them).
    static bool readRows(ApplyHistoryModel& model, int first, int last)
    {
        return QTest::qWaitFor(
            [&] {
                model.readRows(first, last);
                if (model.isReading())
                    return false;
                for (int row = first; row <= last; ++row) {
                    if (!model.isRowRead(row))
                        return false;
                }
                return true;
            },
            30000);
    }

    // Asks for the rows as a view does, through data(), until every one of them shows.
    static bool showRows(const ApplyHistoryModel& model, int first, int last)
    {
        return QTest::qWaitFor(
            [&] {
                bool shown = true;
                for (int row = first; row <= last; ++row)
                    shown = model.index(row, ApplyHistoryModel::ColTitle).data().isValid() && shown;
                return shown;
            },
            30000);
    }

    static bool waitForRefresh(ApplyHistoryModel& model)
    {
        return QTest::qWaitFor([&] { return !model.isReading(); }, 30000);
    }

    static QList<qint64> ids(const ApplyHistoryModel& model)
    {
        QList<qint64> result;
        for (int row = 0; row < model.rowCount(); ++row)
            result << model.recordAt(row).id;
        return result;
    }

    static QList<qint64> ids(const QList<ApplyRecord>& records)
    {
        QList<qint64> result;
        for (const ApplyRecord& r : records)
            result << r.id;
        return result;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_history = std::make_unique<ApplyHistory>();
        QVERIFY(m_history->open(m_dir->filePath(ApplyHistory::fileName())));
    }

    void cleanup()
    {
        m_history.reset();
        m_dir.reset();
        m_records.clear();
    }

    // The row count is the filter's count, and the rows are exactly the filter's records.
    void countsAndFilters_data()
    {
        QTest::addColumn<int>("daysAgo"); // -1: every day
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("noState");
        QTest::newRow("everything") << -1 << QString() << false;
        QTest::newRow("one day") << 2 << QString() << false;
        QTest::newRow("one state") << -1 << QStringLiteral("已抢购") << false;
        QTest::newRow("day and state") << 0 << QStringLiteral("活动结束") << false;
        QTest::newRow("no state written") << -1 << QString() << true;
        QTest::newRow("day and no state") << 1 << QString() << true;
        QTest::newRow("no such state") << -1 << QStringLiteral("即将上线") << false;
        QTest::newRow("no such day") << 30 << QString() << false;
    }

    void countsAndFilters()
    {
        QFETCH(int, daysAgo);
        QFETCH(QString, state);
        QFETCH(bool, noState);
        fill(5 * kPage + 21);
        // No state is kept as null or as an empty text (as versions did): the same choice.
        QSqlQuery older(m_history->database());
        QVERIFY(
            older.exec(QStringLiteral("update tbApplyLog set hproduct = case when hid % 2 = 0 then null else '' end "
                                      "where coalesce(hproduct, '') = ''")));
        QVERIFY(older.numRowsAffected() > 0);
        const ApplyFilter filter {daysAgo < 0 ? QDate() : QDate::currentDate().addDays(-daysAgo), state, noState};
        const QList<ApplyRecord> wanted = expected(filter, ApplyHistoryModel::ColTime, false);
        ApplyHistoryModel model(m_history.get());
        QCOMPARE(model.rowCount(), 0);
        model.setFilter(filter);
        QVERIFY(waitForRefresh(model));
        QCOMPARE(model.rowCount(), wanted.size());
        QCOMPARE(qint64(model.rowCount()), m_history->count(filter));
        QVERIFY(readRows(model, 0, model.rowCount() - 1));
        QCOMPARE(ids(model), ids(wanted));
    }

    // Every column both ways, over everything and within a state filter, the pages reached in order
    // (by the key of the page before), from the end backwards (by the key of the page after, or from
    // the other end) and by jumps.
    void sortsEveryColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("noState");
        for (int column = 0; column < ApplyHistoryModel::ColumnCount; ++column) {
            for (bool ascending : {true, false}) {
                for (const char* reading : {"forward", "backward", "jumps"}) {
                    const char* order = ascending ? "asc" : "desc";
                    QTest::addRow("column %d %s %s", column, order, reading)
                        << column << ascending << QString::fromLatin1(reading) << QString() << false;
                    QTest::addRow("column %d %s %s, one state", column, order, reading)
                        << column << ascending << QString::fromLatin1(reading) << QStringLiteral("还有机会") << false;
                    QTest::addRow("column %d %s %s, no state", column, order, reading)
                        << column << ascending << QString::fromLatin1(reading) << QString() << true;
                }
            }
        }
    }

    void sortsEveryColumn()
    {
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QString, reading);
        QFETCH(QString, state);
        QFETCH(bool, noState);
        // The states of fill() come in thirds and every seventh has none: five pages for the whole,
        // two and a half for one state, most of one page for no state.
        fill(5 * kPage + 33);
        const ApplyFilter filter {QDate(), state, noState};
        ApplyHistoryModel model(m_history.get());
        model.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        model.setFilter(filter);
        QVERIFY(waitForRefresh(model));
        const QList<ApplyRecord> wanted = expected(filter, column, ascending);
        QCOMPARE(model.rowCount(), wanted.size());
        const int pages = (model.rowCount() + kPage - 1) / kPage;
        QList<int> order;
        for (int page = 0; page < pages; ++page)
            order << page;
        if (reading == QLatin1String("backward"))
            std::reverse(order.begin(), order.end());
        if (reading == QLatin1String("jumps"))
            std::stable_partition(order.begin(), order.end(), [](int page) { return page % 2 == 1; });
        for (int page : order)
            QVERIFY(readRows(model, page * kPage, qMin(model.rowCount(), (page + 1) * kPage) - 1));
        QCOMPARE(ids(model), ids(wanted));
        QCOMPARE(model.orderBy(), ApplyHistoryStore::orderOf(column, ascending));
    }

    // The last row alone: its page is read from the other end, short as it is; nothing after it.
    void endOfTheList()
    {
        fill(3 * kPage + 7);
        ApplyHistoryModel model(m_history.get());
        model.setFilter(ApplyFilter());
        QVERIFY(waitForRefresh(model));
        const int last = model.rowCount() - 1;
        QVERIFY(readRows(model, last, last));
        QVERIFY(model.isRowRead(3 * kPage));
        QVERIFY(!model.isRowRead(kPage));
        QVERIFY(!model.isRowRead(last + 1));
        const QList<ApplyRecord> wanted = expected(ApplyFilter(), ApplyHistoryModel::ColTime, false);
        QCOMPARE(model.recordAt(last).id, wanted.last().id);
        QCOMPARE(model.recordAt(3 * kPage).id, wanted.at(3 * kPage).id);
        QCOMPARE(model.index(last, ApplyHistoryModel::ColTitle).data().toString(), wanted.last().title);
        QVERIFY(!model.index(last + 1, ApplyHistoryModel::ColTitle).data().isValid());
        QCOMPARE(model.recordAt(last + 1).id, -1);
    }

    // Records that come while rows are shown change no row, not even of pages read afterwards,
    // until refresh(); the rows shown stay until the new first page is there.
    void liveRecordsKeepTheRowsOfTheirMoment()
    {
        fill(4 * kPage);
        ApplyHistoryModel model(m_history.get());
        model.setFilter(ApplyFilter());
        QVERIFY(waitForRefresh(model));
        QVERIFY(readRows(model, 2 * kPage, 2 * kPage + 10));
        const QList<ApplyRecord> wanted = expected(ApplyFilter(), ApplyHistoryModel::ColTime, false);

        ApplyRecord fresh = m_records.first();
        fresh.time = QDateTime::currentDateTime();
        fresh.title = QStringLiteral("newest");
        for (int i = 0; i < kPage + 5; ++i)
            m_history->record(fresh, 0);
        QVERIFY(m_history->flush());
        QCOMPARE(model.rowCount(), wanted.size());
        QCOMPARE(model.recordAt(2 * kPage).id, wanted.at(2 * kPage).id);
        // Pages read only now still belong to the moment of the snapshot.
        QVERIFY(readRows(model, 0, model.rowCount() - 1));
        QCOMPARE(ids(model), ids(wanted));

        model.refresh();
        QCOMPARE(model.index(0, ApplyHistoryModel::ColTitle).data().toString(), wanted.first().title);
        QVERIFY(waitForRefresh(model));
        QCOMPARE(model.rowCount(), wanted.size() + kPage + 5);
        QCOMPARE(model.index(0, ApplyHistoryModel::ColTitle).data().toString(), QStringLiteral("newest"));
        QVERIFY(readRows(model, kPage + 5, kPage + 5));
        QCOMPARE(model.recordAt(kPage + 5).id, wanted.first().id);

        // A closed history shows nothing.
        m_history->close();
        QCOMPARE(model.rowCount(), 0);
    }

    // Two readers far apart (a view and a screen reader, a second view), each asking for its rows as
    // a view does, through data(): once the cache is full of other pages, each keeps its rows and
    // nothing is read again however often they take turns.
    void twoReadersFarApartKeepTheirRows()
    {
        fill(3 * ApplyHistoryModel::kKeptPages * kPage);
        ApplyHistoryModel model(m_history.get());
        model.setFilter(ApplyFilter());
        QVERIFY(waitForRefresh(model));
        // Scrolled through more pages than the cache keeps.
        for (int page = 0; page < ApplyHistoryModel::kKeptPages + 10; ++page)
            QVERIFY(showRows(model, page * kPage, page * kPage + 30));
        const int near = 5 * kPage;
        const int far = model.rowCount() - 40;
        QVERIFY(showRows(model, near, near + 30));
        QVERIFY(showRows(model, far, far + 30));

        QSignalSpy arrived(&model, &ApplyHistoryModel::pageArrived);
        for (int turn = 0; turn < 20; ++turn) {
            QVERIFY(showRows(model, near, near + 30));
            QVERIFY(showRows(model, far, far + 30));
            QCoreApplication::processEvents();
        }
        QCOMPARE(arrived.count(), 0);
        const QList<ApplyRecord> wanted = expected(ApplyFilter(), ApplyHistoryModel::ColTime, false);
        QCOMPARE(model.recordAt(near).id, wanted.at(near).id);
        QCOMPARE(model.recordAt(far + 30).id, wanted.at(far + 30).id);
    }

    // Qt's model checks while every row of a file of more pages than the cache keeps is read, as a
    // screen reader going through the whole table would.
    void passesTheModelTesterOverManyPages()
    {
        fill((ApplyHistoryModel::kKeptPages + 6) * kPage + 17);
        ApplyHistoryModel model(m_history.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFilter(ApplyFilter());
        QVERIFY(waitForRefresh(model));
        const QList<ApplyRecord> wanted = expected(ApplyFilter(), ApplyHistoryModel::ColTime, false);
        QCOMPARE(model.rowCount(), wanted.size());
        for (int first = 0; first < model.rowCount(); first += kPage) {
            const int last = qMin(model.rowCount(), first + kPage) - 1;
            QVERIFY(showRows(model, first, last));
            QCOMPARE(model.index(last, ApplyHistoryModel::ColTitle).data().toString(), wanted.at(last).title);
        }
        model.sort(ApplyHistoryModel::ColTitle, Qt::AscendingOrder);
        QVERIFY(waitForRefresh(model));
        QVERIFY(showRows(model, model.rowCount() - 1, model.rowCount() - 1));
    }

    // Old records removed while the view is scrolled: the rows shown stay the snapshot's, and so do
    // the rows read after the removal, in a sort that has removed records all through it; a refresh
    // shows what is left.
    void pruneWhileScrolledKeepsTheSnapshotsRows()
    {
        fill(12 * kPage);
        ApplyHistoryModel model(m_history.get());
        model.sort(ApplyHistoryModel::ColTitle, Qt::AscendingOrder);
        model.setFilter(ApplyFilter());
        QVERIFY(waitForRefresh(model));
        const QList<ApplyRecord> wanted = expected(ApplyFilter(), ApplyHistoryModel::ColTitle, true);
        const int middle = 6 * kPage;
        QVERIFY(showRows(model, middle, middle + 30));

        QSignalSpy pruned(m_history.get(), &ApplyHistory::pruned);
        m_history->removeOlderThan(2);
        QVERIFY(pruned.wait(30000) || !pruned.isEmpty());
        QVERIFY(m_history->flush());
        const qint64 left = m_history->count(ApplyFilter());
        QVERIFY2(left < wanted.size() / 2 + kPage && left > 0, qPrintable(QString::number(left)));

        QCOMPARE(model.rowCount(), wanted.size());
        for (int row = middle; row <= middle + 30; ++row)
            QCOMPARE(model.recordAt(row).id, wanted.at(row).id);
        // Pages not read before: beside the shown ones (by key), far off, and the end.
        for (int row : {middle + kPage, middle - kPage, 2 * kPage + 3, int(wanted.size()) - 1}) {
            QVERIFY(showRows(model, row, row));
            QCOMPARE(model.recordAt(row).id, wanted.at(row).id);
        }
        model.refresh();
        QVERIFY(waitForRefresh(model));
        QCOMPARE(qint64(model.rowCount()), left);
        QVERIFY(showRows(model, model.rowCount() - 1, model.rowCount() - 1));
        QVERIFY(model.recordAt(model.rowCount() - 1).time >= QDateTime::currentDateTime().addDays(-2));
    }

    // A snapshot taken while old records go, a slice at a time: the reader takes it itself, pinned,
    // so its count and its rows agree however many slices follow.
    void snapshotTakenDuringARemovalIsWhole()
    {
        fill(6 * ApplyHistoryWriter::kPruneSlice);
        ApplyHistoryModel model(m_history.get());
        model.sort(ApplyHistoryModel::ColTitle, Qt::AscendingOrder);
        model.setFilter(ApplyFilter());
        QVERIFY(waitForRefresh(model));
        m_history->removeOlderThan(1);
        QVERIFY(m_history->isRemoving());
        model.refresh();
        QVERIFY(waitForRefresh(model));
        QTRY_VERIFY_WITH_TIMEOUT(!m_history->isRemoving(), 30000);
        const qint64 left = m_history->count(ApplyFilter());
        QVERIFY2(left < m_records.size() / 2, qPrintable(QString::number(left)));
        QVERIFY(model.rowCount() >= left);

        QList<ApplyRecord> rows;
        for (int first = 0; first < model.rowCount(); first += kPage) {
            const int last = qMin(model.rowCount(), first + kPage) - 1;
            QVERIFY(showRows(model, first, last));
            for (int row = first; row <= last; ++row)
                rows << model.recordAt(row);
        }
        QSet<qint64> seen;
        for (int i = 0; i < rows.size(); ++i) {
            QVERIFY2(!seen.contains(rows.at(i).id), qPrintable(QStringLiteral("row %1 twice").arg(i)));
            seen.insert(rows.at(i).id);
            if (i > 0)
                QVERIFY(before(rows.at(i - 1), rows.at(i), ApplyHistoryModel::ColTitle, true));
        }
    }

    // A file from before the sort indexes (or with the product state's index of the state alone) gets
    // them on the writer's thread; then a sort by any column, also within a state filter, reads its
    // page through an index, with no sort of the table.
    void olderFileGetsItsSortIndexes()
    {
        fill(50);
        const ApplyHistoryStore store(m_history->database());
        QSqlQuery older(m_history->database());
        QVERIFY(older.exec(
            QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = 'tbApplyLog'")));
        QStringList indexes;
        while (older.next())
            indexes << older.value(0).toString();
        for (const QString& index : qAsConst(indexes)) {
            if (index != QLatin1String("tbApplyLog_time"))
                QVERIFY(older.exec(QStringLiteral("drop index %1").arg(index)));
        }
        QVERIFY(older.exec(QStringLiteral("create index tbApplyLog_product on tbApplyLog (hproduct)")));
        QCOMPARE(store.missingSortIndex(), QStringLiteral("tbApplyLog_account"));

        m_history->addSortIndexes();
        QVERIFY(QTest::qWaitFor([&] { return store.missingSortIndex().isEmpty(); }, 30000));
        QVERIFY(older.exec(QStringLiteral("select 1 from sqlite_master where name = 'tbApplyLog_product'")));
        QVERIFY2(!older.next(), "the index of the state alone is still there");

        // searched: the filter's rows are found through the index, not by going over all of them.
        auto checkPlan = [&](const ApplyHistoryStore::PageQuery& request, const QString& what, bool searched) {
            const ApplyHistoryStore::PageStatement statement = ApplyHistoryStore::pageStatement(request);
            QVERIFY2(!statement.sql.isEmpty(), qPrintable(what));
            QSqlQuery plan(m_history->database());
            QVERIFY(plan.prepare(QStringLiteral("explain query plan ") + statement.sql));
            for (const QVariant& value : statement.values)
                plan.addBindValue(value);
            QVERIFY2(plan.exec(), qPrintable(plan.lastError().text()));
            QString steps;
            while (plan.next())
                steps += plan.value(3).toString() + QLatin1Char('\n');
            QVERIFY2(steps.contains(QStringLiteral("INDEX")), qPrintable(what + QLatin1Char('\n') + steps));
            QVERIFY2(!steps.contains(QStringLiteral("TEMP B-TREE")), qPrintable(what + QLatin1Char('\n') + steps));
            if (searched)
                QVERIFY2(!steps.contains(QStringLiteral("SCAN")), qPrintable(what + QLatin1Char('\n') + steps));
        };
        for (int column = 0; column < ApplyHistoryModel::ColumnCount; ++column) {
            ApplyHistoryStore::PageQuery request;
            request.column = column;
            request.maxId = 1000;
            request.total = 50;
            request.offset = 10;
            checkPlan(request, QStringLiteral("sorted by column %1").arg(column), false);
        }
        const QList<ApplyFilter> filters = {{QDate(), QStringLiteral("已抢购")}, {QDate(), QString(), true},
            {QDate::currentDate(), QStringLiteral("还有机会")}};
        for (const ApplyFilter& filter : filters) {
            // A day holds few records: sorting them by another column than the time is cheap.
            const int columns = filter.day.isValid() ? 1 : int(ApplyHistoryModel::ColumnCount);
            for (int column = 0; column < columns; ++column) {
                for (bool ascending : {false, true}) {
                    ApplyHistoryStore::PageQuery request;
                    request.filter = filter;
                    request.column = column;
                    request.ascending = ascending;
                    request.maxId = 1000;
                    request.total = 50;
                    request.offset = 10;
                    const QString what
                        = QStringLiteral("filtered by '%1', sorted by column %2").arg(filter.productState).arg(column);
                    checkPlan(request, what, true);
                    if (column != ApplyHistoryModel::ColTime)
                        continue;
                    request.hasBefore = true;
                    request.keyTime = QDateTime::currentMSecsSinceEpoch();
                    request.keyId = 20;
                    checkPlan(request, what + QStringLiteral(", after a known row"), true);
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestApplyHistoryModel)
#include "test_apply_history_model.moc"
