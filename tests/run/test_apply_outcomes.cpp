// From an apply's outcome to the row, the history and the notices, without a window or a browser:
// the engine writes each outcome into the model, and the follower records and announces from the
// outcome alone.

#include "config/ConfigValues.h"
#include "history/ApplyHistory.h"
#include "StandInApplies.h"
#include "run/EnumRunRules.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunFollower.h"
#include "run/ProductRowModel.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Field = ProductRowModel::Field;

namespace {

// One apply: "caption:…" (what the page's button said), "failed:…" (the page did not open, why),
// "visitor" (a visitor's page), "removed" (the row goes before the answer comes).
ApplyOutcome outcomeOf(const QString& step)
{
    // The forms are told apart by prefix, and the cuts are the prefixes' own lengths: "caption:"
    // has 8 characters and "failed:" 7, so "failed:HTTP 503" gives "HTTP 503" and a bare
    // "caption:" gives an empty caption. A step of no known form, such as "removed", leaves a
    // default outcome.
    ApplyOutcome outcome;
    if (step.startsWith(QLatin1String("caption:")))
        outcome.caption = step.mid(8);
    else if (step.startsWith(QLatin1String("failed:")))
        outcome.openFailure = step.mid(7);
    else if (step == QLatin1String("visitor"))
        outcome.sessionLost = true;
    return outcome;
}

} // namespace

class TestApplyOutcomes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcomesToRowsRecordsAndNotices_data();
    void outcomesToRowsRecordsAndNotices();
    void wonOncePerRun();

private:
    void openFiles();

    // The folder holds the database files, so it must outlive the connection and the history that
    // have them open; the rules keep a pointer to the model and go before it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProductRowModel> m_model;
    std::unique_ptr<EnumRunRules> m_rules;
    StandInApplies m_applies;
};

// The links database is opened as the default connection first, and only then is the history's
// path asked for, so both belong to this test's own folder.
void TestApplyOutcomes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QSqlDatabase links = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    links.setDatabaseName(m_dir->filePath(QStringLiteral("links.db")));
    QVERIFY(links.open());
    QVERIFY(ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks()));
    // The settings are globals that outlive a test, so each is set here again instead of counting
    // on what the test before left.
    G_NOTIFY = 0;
    // The enumerated tab's rules, with pick-up on.
    G_ENUM_JIANLOU = 1;
    G_NOTICE_URL.clear();
    m_model = std::make_unique<ProductRowModel>(
        QList<Field> {Field::Title, Field::ApplyState, Field::ProductState, Field::Link},
        ProductRowModel::Titles::Checkable);
    // These collected texts are what a row must still show when an outcome changes nothing, as in
    // the "unknown caption" case.
    ProductRow row;
    row.title = QStringLiteral("好物试用装");
    row.applyState = {QStringLiteral("待申请"), ProductRowModel::collectedColour(), false, QString()};
    row.productState = {QStringLiteral("我要抢购"), ProductRowModel::collectedColour(), false, QString()};
    row.link = QStringLiteral("http://127.0.0.1/item/7.html");
    row.checked = true;
    m_model->appendRows({row});
    m_rules = std::make_unique<EnumRunRules>(m_model.get());
}

// The history and the connection are closed before the folder goes. The handle for closing is a
// temporary, fetched without reopening, so no handle to the connection is left when removeDatabase
// runs, as Qt demands.
void TestApplyOutcomes::cleanup()
{
    m_rules.reset();
    m_model.reset();
    ApplyHistory::instance()->close();
    QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    m_dir.reset();
}

void TestApplyOutcomes::outcomesToRowsRecordsAndNotices_data()
{
    // A step's place in the list is its pass, and the pass is the number in the state text: a win
    // as third step reads "第3次" although the failure between counted as no purchase attempt.
    QTest::addColumn<QStringList>("steps");
    // What the row shows at the end.
    QTest::addColumn<QString>("applyState");
    QTest::addColumn<QString>("productState");
    // Each apply's record as "application state|product state", oldest first.
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("wonNotices");

    QTest::newRow("won") << QStringList {"caption:抢购成功"} << "正在抢购(第1次)"
                         << "已抢购" << QStringList {"正在抢购(第1次)|已抢购"} << 1;
    QTest::newRow("won, cannot open, won again")
        << QStringList {"caption:抢购成功", "failed:HTTP 503", "caption:抢购中，请稍候"} << "正在抢购(第3次)"
        << "已抢购" << QStringList {"正在抢购(第1次)|已抢购", "无法打开|无法打开", "正在抢购(第3次)|已抢购"} << 1;
    QTest::newRow("no caption is still a chance") << QStringList {"caption:"} << "正在申请(第1次)"
                                                  << "还有机会" << QStringList {"正在申请(第1次)|还有机会"} << 0;
    // The record "|" is two empty states joined: the outcome is still recorded, but it wrote
    // nothing into the row, which keeps its collected texts.
    QTest::newRow("unknown caption keeps the row") << QStringList {"caption:立即登录"} << "待申请"
                                                   << "我要抢购" << QStringList {"|"} << 0;
    QTest::newRow("coming, then gone") << QStringList {"caption:即将上线", "caption:活动结束"} << "继续抢购(第2次)"
                                       << "活动结束"
                                       << QStringList {"即将上线(检测第1次)|即将上线", "继续抢购(第2次)|活动结束"} << 0;
    QTest::newRow("visitor's page") << QStringList {"visitor"} << "登录已失效"
                                    << "我要抢购" << QStringList {"登录已失效|我要抢购"} << 0;
    // No row is left to compare, so the two state columns are empty here and go unread; the record
    // is still expected.
    QTest::newRow("row removed meanwhile")
        << QStringList {"removed"} << QString() << QString() << QStringList {"|"} << 0;
}

void TestApplyOutcomes::outcomesToRowsRecordsAndNotices()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, applyState);
    QFETCH(QString, productState);
    QFETCH(QStringList, records);
    QFETCH(int, wonNotices);

    GrabRunEngine run(QStringLiteral("enum"), m_rules.get(), m_model.get(), &m_applies, nullptr);
    GrabRunFollower follower(&run, QStringLiteral("枚举抢购"), nullptr);
    QSignalSpy won(&follower, &GrabRunFollower::productWon);
    QSignalSpy results(&run, &GrabRunEngine::applyResult);
    // The follower counts a run from its start.
    emit run.runStarted();
    // Handle and link are taken before the first step, because "removed" takes the row away and
    // the records are compared with this link afterwards.
    const GrabRunRow row {m_model->handle(0), m_model->row(0).link};
    for (int pass = 1; pass <= steps.size(); ++pass) {
        const QString& step = steps.at(pass - 1);
        ApplyOutcome outcome = outcomeOf(step);
        outcome.pass = pass;
        // The run names the product as its row was when the apply began.
        outcome.title = m_model->row(0).title;
        if (step == QLatin1String("removed"))
            m_model->removeRow(0);
        run.takeOutcome(row, outcome, 0);
    }

    QCOMPARE(results.size(), steps.size());
    if (m_model->rowCount() > 0) {
        QCOMPARE(m_model->row(0).applyState.text, applyState);
        QCOMPARE(m_model->row(0).productState.text, productState);
    }
    // Records must be flushed before they are loaded. The history gives the newest first, while
    // the expected list is oldest first, hence the reversal.
    QVERIFY(follower.recorder()->flush());
    QList<ApplyRecord> written = ApplyHistory::instance()->load();
    std::reverse(written.begin(), written.end());
    QStringList recorded;
    for (const ApplyRecord& record : written) {
        QCOMPARE(record.link, row.link);
        QCOMPARE(record.title, QStringLiteral("好物试用装"));
        QCOMPARE(record.tab, QStringLiteral("枚举抢购"));
        recorded << record.applyState + QLatin1Char('|') + record.productState;
    }
    QCOMPARE(recorded, records);
    QCOMPARE(won.size(), wonNotices);
    // Without a notice there is no first entry to look at. Argument 0 is the product's title and
    // argument 2 its link.
    if (wonNotices > 0) {
        QCOMPARE(won.first().at(0).toString(), QStringLiteral("好物试用装"));
        QCOMPARE(won.first().at(2).toString(), row.link);
    }
}

// Won in two runs: told once in each, however often the row flips in between.
void TestApplyOutcomes::wonOncePerRun()
{
    GrabRunEngine run(QStringLiteral("enum"), m_rules.get(), m_model.get(), &m_applies, nullptr);
    GrabRunFollower follower(&run, QStringLiteral("枚举抢购"), nullptr);
    QSignalSpy won(&follower, &GrabRunFollower::productWon);
    const GrabRunRow row {m_model->handle(0), m_model->row(0).link};
    // Passes 1, 3 and 5 win and 2, 4 and 6 fail, so each run has three wins but adds one notice:
    // the count is 1 after the first run and 2 after the second. The history takes every outcome,
    // which makes 2 × 6 = 12 records.
    for (int runNumber = 1; runNumber <= 2; ++runNumber) {
        emit run.runStarted();
        for (int pass = 1; pass <= 6; ++pass) {
            ApplyOutcome outcome
                = outcomeOf(pass % 2 ? QStringLiteral("caption:抢购成功") : QStringLiteral("failed:超时"));
            outcome.pass = pass;
            run.takeOutcome(row, outcome, 0);
        }
        emit run.runEnded(GrabRunEngine::Paused);
        QCOMPARE(won.size(), runNumber);
    }
    QVERIFY(follower.recorder()->flush());
    QCOMPARE(ApplyHistory::instance()->load().size(), 12);
}

QTEST_GUILESS_MAIN(TestApplyOutcomes)
#include "test_apply_outcomes.moc"
