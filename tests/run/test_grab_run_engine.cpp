// The run engine without a window or a web engine: a stand-in answers the applies, the rules are
// the tabs' own, the outage's probes go to the demo site on loopback.

#include "StandInApplies.h"
#include "support/DemoSiteFixture.h"

#include "config/ConfigValues.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"
#include "run/EnumRunRules.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"
#include "run/ProductRowModel.h"
#include "run/SiteOutage.h"
#include "run/ZiRunRules.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Field = ProductRowModel::Field;
using Login = ApplyService::Login;

// The spies keep signal arguments as QVariant; without this declaration value<EndReason>() on a
// runEnded argument would not compile.
Q_DECLARE_METATYPE(GrabRunEngine::EndReason)

namespace {

// An outcome with a text counts as clicked, one with an empty text as a page that opened without a
// button: caption("") has no caption, no click and no failure either.
ApplyOutcome caption(const QString& text)
{
    ApplyOutcome outcome;
    outcome.caption = text;
    outcome.clicked = !text.isEmpty();
    return outcome;
}

// A product page that did not open because of the site's answer (as the browser driver tells it).
ApplyOutcome siteFailure(const QString& why)
{
    // The same reason goes into both fields: openFailure says that the page did not open, siteDown
    // that the cause may be the site as a whole. Three such outcomes in a row are what makes the
    // engine suspect an outage.
    ApplyOutcome outcome;
    outcome.openFailure = why;
    outcome.siteDown = why;
    return outcome;
}

// How the site itself is when the product pages fail.
enum class SiteState { Whole, Down503, DownReset, ListCut, ListRedirectLoop, ListJunk };

} // namespace

class TestGrabRunEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void passesAndOutcomes_data();
    void passesAndOutcomes();
    void pauseAt_data();
    void pauseAt();
    void rowsGoneDuringApply_data();
    void rowsGoneDuringApply();
    void closeDuringApplyKeepsItsOutcome();
    void logoutDuringApply_data();
    void logoutDuringApply();
    void holdAndResume();
    void limits_data();
    void limits();
    void startWhileLoggingIn_data();
    void startWhileLoggingIn();
    void visitorPage_data();
    void visitorPage();
    void oneRunAtATime();
    void refusedLinkNeverOpened_data();
    void refusedLinkNeverOpened();

    // Several applies in flight (the service has several pages).
    void wavesInTableOrder_data();
    void wavesInTableOrder();
    void pauseInWave();
    void rowsGoneInWave_data();
    void rowsGoneInWave();
    void logoutInWave();
    void outageInWave();
    void visitorPageInWave_data();
    void visitorPageInWave();

    // The site's health: a product's own failing page, the site itself, a site without buttons.
    void productFaultsVersusSite_data();
    void productFaultsVersusSite();
    void buttonlessSite_data();
    void buttonlessSite();

private:
    // `count` rows of demo products, ticked.
    void fill(int count);
    // An engine on the model with the tab's rules ("enum" or "zi").
    void makeEngine(const QString& rules);
    // The link is read from the model at the moment of the call, so after a removal the same
    // number names another product. Tests that remove rows copy the links beforehand.
    QString link(int row) const { return m_model->row(row).link; }

    DemoSiteFixture m_site;
    std::unique_ptr<ProductRowModel> m_model;
    std::unique_ptr<GrabRunRules> m_rules;
    std::unique_ptr<StandInApplies> m_applies;
    std::unique_ptr<GrabRunEngine> m_engine;
};

// The demo site must be up before the first init, which takes the list address from it.
void TestGrabRunEngine::initTestCase()
{
    QVERIFY(m_site.isRunning());
    qRegisterMetaType<GrabRunEngine::EndReason>();
}

void TestGrabRunEngine::init()
{
    // Links are checked against the configured site.
    G_ALL_GOODS_URL = m_site->listUrl();
    // Pick-up is off for both tabs unless a test turns it on; being globals, the values would
    // otherwise carry over from one data row to the next.
    G_ENUM_JIANLOU = 0;
    G_ZI_JIANLOU = 0;
    AppShutdown::resetForTests();
    m_model = std::make_unique<ProductRowModel>(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
    m_applies = std::make_unique<StandInApplies>();
}

// The engine goes first because it points to the other three, and the rules go before the model
// they were made with. The clock is put back because one test moves it forward by a minute.
void TestGrabRunEngine::cleanup()
{
    m_engine.reset();
    m_rules.reset();
    m_applies.reset();
    m_model.reset();
    m_site->clearAnswerRules();
    Clock::resetForTests();
    AppShutdown::resetForTests();
    // Checked once the engine is gone: a run still registered here would make the next test's
    // start come back as Refused.
    QVERIFY(!GrabRunLock::instance()->activeRun());
}

// Rows count from 0 and products from 1: row 0 is "商品1" with the address productUrl(1), row 4 is
// "商品5".
void TestGrabRunEngine::fill(int count)
{
    QList<ProductRow> rows;
    for (int i = 0; i < count; ++i) {
        ProductRow row;
        row.title = QStringLiteral("商品%1").arg(i + 1);
        row.applyState = {QStringLiteral("待申请"), ProductRowModel::collectedColour(), false, QString()};
        row.productState = {QStringLiteral("我要抢购"), ProductRowModel::collectedColour(), false, QString()};
        row.link = m_site->productUrl(i + 1);
        row.checked = true;
        rows.append(row);
    }
    m_model->appendRows(rows);
}

// Any name other than "zi" gets the enumerated tab's rules. Call it once in a test, since a second
// call would replace the rules while the old engine still points to them.
void TestGrabRunEngine::makeEngine(const QString& rules)
{
    if (rules == QLatin1String("zi"))
        m_rules = std::make_unique<ZiRunRules>(m_model.get());
    else
        m_rules = std::make_unique<EnumRunRules>(m_model.get());
    m_engine = std::make_unique<GrabRunEngine>(rules, m_rules.get(), m_model.get(), m_applies.get(), nullptr);
}

// The three lists run in parallel, one entry per row. Each caption is given in both passes, so a
// state that counts passes must end at 2, and one that was left alone shows the collected text.
void TestGrabRunEngine::passesAndOutcomes_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("jianlou");
    QTest::addColumn<QStringList>("captions"); // row by row
    QTest::addColumn<QStringList>("applyStates"); // after pass 2
    QTest::addColumn<QStringList>("productStates");

    const QStringList captions = {"即将上线", "我要抢购", "抢购中，请稍候", "活动结束", ""};
    // With pick-up off an empty caption changes nothing: the fifth row is still "待申请" and "我要抢购"
    // after two passes.
    QTest::newRow("enumerated, pick-up off")
        << "enum" << 0 << captions
        << QStringList {"即将上线(检测第2次)", "正在抢购(第2次)", "正在抢购(第2次)", "继续抢购(第2次)", "待申请"}
        << QStringList {"即将上线", "我要抢购", "已抢购", "活动结束", "我要抢购"};
    // The same empty caption with pick-up on counts as a chance: the fifth row ends as "正在申请(第2次)"
    // and "还有机会". The other four rows are as before.
    QTest::newRow("enumerated, pick-up on") << "enum" << 1 << captions
                                            << QStringList {"即将上线(检测第2次)", "正在抢购(第2次)", "正在抢购(第2次)",
                                                   "继续抢购(第2次)", "正在申请(第2次)"}
                                            << QStringList {"即将上线", "我要抢购", "已抢购", "活动结束", "还有机会"};
    QTest::newRow("custom links") << "zi" << 0 << QStringList {"即将上线", "我要抢购", "抢购成功"}
                                  << QStringList {"即将上线(检测第2次)", "正在抢购(第2次)", "正在抢购(第2次)"}
                                  << QStringList {"即将上线", "我要抢购", "已抢购"};
}

// Two whole passes are run and the pause is asked for as the third begins, so each row has been
// applied for exactly twice when the states are compared.
void TestGrabRunEngine::passesAndOutcomes()
{
    QFETCH(QString, rules);
    QFETCH(int, jianlou);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, applyStates);
    QFETCH(QStringList, productStates);
    G_ENUM_JIANLOU = jianlou;
    G_ZI_JIANLOU = jianlou;
    fill(int(captions.size()));
    makeEngine(rules);
    QStringList links;
    for (int row = 0; row < captions.size(); ++row)
        links << link(row);
    m_applies->setScript([&](const QString& url, int) { return caption(captions.at(int(links.indexOf(url)))); });

    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QList<QPair<int, int>> results; // pass, row
    connect(m_engine.get(), &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex& row, const ApplyOutcome& outcome) {
            results.append({outcome.pass, row.row()});
        });
    // Asking for the pause inside passStarted stops pass 3 before it applies for anything. A
    // failed QCOMPARE in here leaves only the lambda, but still marks the test as failed.
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [&](int pass, int rowCount) {
        QCOMPARE(rowCount, captions.size());
        if (pass == 3)
            m_engine->requestPause();
    });
    QCOMPARE(m_engine->start(), GrabRunEngine::Start::Started);
    // The call returns before anything is applied for.
    QVERIFY(m_applies->started().isEmpty());
    // The service is told of the run as soon as it starts, and told again at its end, which is
    // checked at the bottom.
    QVERIFY(m_applies->runGoing());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);

    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    // One page is in use, so the applies go strictly in table order, pass after pass.
    QCOMPARE(m_applies->started(), links + links);
    QCOMPARE(results.size(), 2 * captions.size());
    // Result i belongs to pass i / n + 1 and row i % n: with five rows, result 7 is pass 2, row 2.
    for (int i = 0; i < results.size(); ++i)
        QCOMPARE(results.at(i), qMakePair(i / int(captions.size()) + 1, i % int(captions.size())));
    for (int row = 0; row < captions.size(); ++row) {
        QCOMPARE(m_model->row(row).applyState.text, applyStates.at(row));
        QCOMPARE(m_model->row(row).productState.text, productStates.at(row));
    }
    // A run that has ended must leave no pause request behind, or the next start would inherit it.
    QVERIFY(!m_engine->isRunning());
    QVERIFY(!m_engine->pauseRequested());
    QVERIFY(!m_applies->runGoing());
}

// The hold case begins three applies and tells no result, because the failures that make up an
// outage are not written to their rows. In the other cases an apply that has begun is finished and
// told before the run ends.
void TestGrabRunEngine::pauseAt_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("applies"); // applies begun by the end
    QTest::addColumn<int>("results");
    QTest::newRow("before a pass") << "pass" << 0 << 0;
    QTest::newRow("during an apply") << "apply" << 1 << 1;
    QTest::newRow("in the wait after the click") << "wait" << 1 << 1;
    QTest::newRow("during a hold") << "hold" << 3 << 0;
}

// The same pause request is made at four different moments; it must end the run each time as
// Paused, with no further apply begun.
void TestGrabRunEngine::pauseAt()
{
    QFETCH(QString, when);
    QFETCH(int, applies);
    QFETCH(int, results);
    fill(4);
    makeEngine(QStringLiteral("enum"));
    // The stand-in answers after 300 ms: its page loaded and clicked at once, the rest is the wait
    // after the click.
    m_applies->setAnswerMs(300);
    if (when == QLatin1String("hold")) {
        // A minute of downtime is longer than the test lasts, so a probe cannot end the hold
        // before the pause does.
        m_site->setDown(60000, DemoSite::Down::Unavailable);
        m_applies->setAnswerMs(10);
        m_applies->setScript([](const QString&, int) {
            ApplyOutcome outcome;
            outcome.openFailure = QStringLiteral("HTTP 503");
            outcome.siteDown = QStringLiteral("HTTP 503");
            return outcome;
        });
    } else {
        m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("我要抢购")); });
    }
    // The spies are made before the start so that no early signal is missed.
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    QSignalSpy holding(m_engine->siteOutage(), &SiteOutage::started);
    QCOMPARE(m_engine->start(), GrabRunEngine::Start::Started);

    // start() returns before anything is applied for, and the pause follows without a turn of the
    // event loop between them, so no apply begins.
    if (when == QLatin1String("pass")) {
        m_engine->requestPause();
    } else if (when == QLatin1String("apply")) {
        QTRY_VERIFY(m_applies->busy());
        m_engine->requestPause();
    } else if (when == QLatin1String("wait")) {
        // Half of the 300 ms answer time is let pass, and the apply is checked to be still in
        // flight, so the request falls inside the wait.
        QTRY_VERIFY(m_applies->busy());
        QTest::qWait(150);
        QVERIFY(m_applies->busy());
        m_engine->requestPause();
    } else {
        QVERIFY(holding.wait(5000));
        m_engine->requestPause();
    }
    // The run may take until the apply's answer to end; the macro waits up to its default five
    // seconds for that.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    // Nothing more goes out after the end.
    QTest::qWait(400);
    // The 400 ms just waited are longer than the slowest answer here, so an apply begun late, or a
    // second result, would have shown up by now.
    QCOMPARE(m_applies->started().size(), applies);
    QCOMPARE(written.size(), results);
    QVERIFY(!m_engine->siteOutage()->isWaiting());
    if (results > 0)
        QCOMPARE(m_model->row(0).applyState.text, QStringLiteral("正在抢购(第1次)"));
    // Row 1 is untouched in every case. In the hold it was applied for and failed, and even so
    // keeps its collected state.
    QCOMPARE(m_model->row(1).applyState.text, QStringLiteral("待申请"));
}

void TestGrabRunEngine::rowsGoneDuringApply_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("clearAll");
    QTest::newRow("enumerated, row removed") << "enum" << false;
    QTest::newRow("enumerated, table cleared") << "enum" << true;
    QTest::newRow("custom, row removed") << "zi" << false;
    QTest::newRow("custom, table cleared") << "zi" << true;
}

// The first row is taken away while its apply is in flight. The engine must neither write the
// answer into the row that moved up nor lose count of where the pass goes on.
void TestGrabRunEngine::rowsGoneDuringApply()
{
    QFETCH(QString, rules);
    QFETCH(bool, clearAll);
    fill(2);
    makeEngine(rules);
    // Copied before the removal, after which this product is row 0.
    const QString second = link(1);
    // With 100 ms to answer, the removal that follows busy() falls well inside the apply.
    m_applies->setAnswerMs(100);
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("即将上线")); });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QList<ApplyOutcome> written;
    connect(m_engine.get(), &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) { written.append(outcome); });
    m_engine->start();
    QTRY_VERIFY(m_applies->busy());
    if (clearAll)
        m_model->clear();
    else
        m_model->removeRows(0, 1);

    // With the table empty there is nothing to go on with, so no pause is requested in this branch
    // and the end must come from the engine.
    if (clearAll) {
        // The table with no rows left ends the run by itself.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::RowsGone);
        QCOMPARE(m_applies->started().size(), 1);
    } else {
        // Waiting for a second apply shows that the run went on after the removal, and the check
        // below that it went to the product that moved up instead of skipping it.
        QTRY_VERIFY(m_applies->started().size() >= 2);
        m_engine->requestPause();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        // The outcome of the removed row did not land on the row that moved up.
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(m_model->row(0).link, second);
        QCOMPARE(m_applies->started().at(1), second);
    }
    // The removed row's outcome was still told (it names its product), with nothing written.
    QVERIFY(!written.isEmpty());
    QCOMPARE(written.first().title, QStringLiteral("商品1"));
    // An empty applyState in the outcome is the sign that no row took it.
    QVERIFY(written.first().applyState.isEmpty());
}

// The window's close ends the run at once, before the apply under way has answered: its answer, when
// it still comes, is written and told (its click happened), and only once.
void TestGrabRunEngine::closeDuringApplyKeepsItsOutcome()
{
    // More rows than the single page can take, so an engine that went on after the close would
    // show a second apply.
    fill(3);
    makeEngine(QStringLiteral("zi"));
    m_applies->setAnswerMs(200);
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("我要抢购")); });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    m_engine->start();
    QTRY_VERIFY(m_applies->busy());
    // The end is told within the call itself, so it is checked without waiting, while the answer
    // is still up to 200 ms away.
    m_engine->endForExit();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Closing);
    QCOMPARE(written.size(), 0);
    QTRY_VERIFY(!m_applies->busy());
    QTRY_COMPARE(written.size(), 1);
    // The outcome keeps the pass and the title of its apply although the run had ended when it
    // came, so it can still be recorded under the right product.
    const ApplyOutcome outcome = written.first().at(1).value<ApplyOutcome>();
    QCOMPARE(outcome.caption, QStringLiteral("我要抢购"));
    QCOMPARE(outcome.pass, 1);
    QCOMPARE(outcome.title, QStringLiteral("商品1"));
    // The two rows after it were not applied for.
    QCOMPARE(m_applies->started().size(), 1);
}

void TestGrabRunEngine::logoutDuringApply_data()
{
    QTest::addColumn<QString>("readCaption"); // what the apply had read when its login went
    QTest::addColumn<bool>("clicked");
    QTest::newRow("before its button was read") << QString() << false;
    QTest::newRow("after its click") << QStringLiteral("我要抢购") << true;
}

// The apply given up with the login: one that had clicked is the account's apply and is written and
// told; one that had read nothing says nothing.
void TestGrabRunEngine::logoutDuringApply()
{
    QFETCH(QString, readCaption);
    QFETCH(bool, clicked);
    fill(3);
    makeEngine(QStringLiteral("zi"));
    m_applies->setAnswerMs(200);
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("我要抢购")); });
    ApplyOutcome givenUp = caption(readCaption);
    givenUp.clicked = clicked;
    m_applies->setGivenUpOutcome(givenUp);
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    // Taken at the moment of runEnded, to prove the order of the two signals; -1 would mean that
    // the end was not told at all.
    int writtenBeforeEnd = -1;
    connect(m_engine.get(), &GrabRunEngine::runEnded, this, [&] { writtenBeforeEnd = int(written.size()); });
    m_engine->start();
    QTRY_VERIFY(m_applies->busy());
    m_applies->setLogin(Login::LoggedOut, true);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::LoggedOut);
    // The run ends once the given-up apply has answered.
    QCOMPARE(writtenBeforeEnd, readCaption.isEmpty() ? 0 : 1);
    QCOMPARE(m_applies->started().size(), 1);
    // An apply that had read nothing leaves no trace: no result is told and the row keeps its
    // collected state.
    if (readCaption.isEmpty()) {
        QCOMPARE(written.size(), 0);
        QCOMPARE(m_model->row(0).applyState.text, QStringLiteral("待申请"));
        return;
    }
    QCOMPARE(written.size(), 1);
    const ApplyOutcome outcome = written.first().at(1).value<ApplyOutcome>();
    QCOMPARE(outcome.caption, readCaption);
    QCOMPARE(outcome.pass, 1);
    QCOMPARE(outcome.title, QStringLiteral("商品1"));
    QVERIFY(m_model->row(0).applyState.text != QStringLiteral("待申请"));
    // The next run gets only its own outcomes: the given-up apply is not told again.
    written.clear();
    // Given-up applies are not in answered(), so the growth of that list counts the second run's
    // own applies. If the old outcome were told again, there would be one result more than
    // answers.
    const qsizetype answeredBefore = m_applies->answered().size();
    m_applies->setLogin(Login::Ready, true);
    QCOMPARE(m_engine->start(), GrabRunEngine::Start::Started);
    QTRY_VERIFY(!written.isEmpty());
    m_engine->requestPause();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 5000);
    QCOMPARE(written.size(), m_applies->answered().size() - answeredBefore);
}

// One apply succeeds, then the site goes down for 1.5 seconds. Applies 2, 3 and 4 fail in a row,
// the run holds, and after the site's return it takes up the second row again.
void TestGrabRunEngine::holdAndResume()
{
    fill(5);
    makeEngine(QStringLiteral("zi"));
    m_applies->setAnswerMs(10);
    // From the second apply on, the site is down for a moment: every apply meanwhile fails at the
    // site's level.
    bool down = false;
    // The script runs when an apply answers, not when it begins. With one page in use a count of 2
    // therefore means that the second apply is answering, and the flag makes the site go down only
    // once.
    m_applies->setScript([&](const QString&, int) {
        if (!down && m_applies->started().size() == 2) {
            down = true;
            m_site->setDown(1500, DemoSite::Down::Unavailable);
        }
        if (m_site->isDown()) {
            ApplyOutcome outcome;
            outcome.openFailure = QStringLiteral("HTTP 503");
            outcome.siteDown = QStringLiteral("HTTP 503");
            return outcome;
        }
        return caption(QStringLiteral("我要抢购"));
    });
    // All four spies stand before the start; the hold's beginning and end come from the outage
    // object, results and end from the engine.
    QSignalSpy holding(m_engine->siteOutage(), &SiteOutage::started);
    QSignalSpy holdEnded(m_engine->siteOutage(), &SiteOutage::ended);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    m_engine->start();
    QVERIFY(holding.wait(5000));
    // The streak's rows keep their states; nothing of them is written.
    QCOMPARE(m_applies->started().size(), 4);
    // Only the first apply, made while the site was up, has been written; the three failures are
    // held back.
    QCOMPARE(written.size(), 1);
    QCOMPARE(m_model->row(1).applyState.text, QStringLiteral("待申请"));
    QVERIFY(!m_applies->busy());

    QVERIFY(holdEnded.wait(10000));
    // Argument 3 of the hold's end must be true: the hold ended because the site answered again,
    // not because the run was stopped.
    QVERIFY(holdEnded.first().at(3).toBool());
    // The pass goes on from the first row of the streak.
    QTRY_VERIFY(m_applies->started().size() >= 5);
    // Index 4 is the fifth apply. It goes to row 1, the first of the three that failed, and not to
    // row 4, where the pass had got to.
    QCOMPARE(m_applies->started().at(4), link(1));
    m_engine->requestPause();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    // The row is still counted as being in pass 1: the hold interrupted the pass and did not begin
    // a new one.
    QCOMPARE(m_model->row(1).applyState.text, QStringLiteral("正在抢购(第1次)"));
}

// A limit of 0 means none of that kind, so each case has one limit at work. The third repeats the
// first with more pages than rows.
void TestGrabRunEngine::limits_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("pages");
    QTest::newRow("two passes") << 2 << 0 << "每日定时抢购已运行 2 轮，已停止" << 1;
    QTest::newRow("one minute") << 0 << 1 << "每日定时抢购已运行 1 分钟，已停止" << 1;
    QTest::newRow("two passes, three pages") << 2 << 0 << "每日定时抢购已运行 2 轮，已停止" << 3;
}

void TestGrabRunEngine::limits()
{
    QFETCH(int, passes);
    QFETCH(int, minutes);
    QFETCH(QString, why);
    QFETCH(int, pages);
    fill(2);
    makeEngine(QStringLiteral("enum"));
    m_applies->setPages(pages);
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("即将上线")); });
    QSignalSpy reached(m_engine.get(), &GrabRunEngine::limitReached);
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    // Limits must be set before the start that they are meant for.
    m_engine->setLimitsForNextRun({passes, minutes});
    m_engine->start();
    // Four applies are two full passes of two rows, so the run is seen to go on with no limit on
    // passes. Then the test clock jumps 60,000 ms instead of the test waiting a minute.
    if (minutes > 0) {
        QTRY_VERIFY(m_applies->started().size() >= 4);
        QVERIFY(ended.isEmpty());
        Clock::advanceForTests(qint64(minutes) * 60000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(reached.size(), 1);
    QCOMPARE(reached.first().first().toString(), why);
    // A run stopped by its limit ends as Paused, like one stopped by hand; only limitReached tells
    // the two apart and carries the text.
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    if (passes > 0)
        QCOMPARE(m_applies->started().size(), passes * 2);

    // The limits were the run's own: the next run goes on until paused.
    ended.clear();
    // The list starts again from nothing, so the count that follows is the second run's alone.
    m_applies->clearStarted();
    m_engine->start();
    // Six applies of two rows mean that a third pass is under way, one more than the limit of two
    // would have allowed.
    QTRY_VERIFY(m_applies->started().size() >= 6);
    QVERIFY(ended.isEmpty());
    m_engine->requestPause();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
}

void TestGrabRunEngine::startWhileLoggingIn_data()
{
    QTest::addColumn<bool>("loginSucceeds");
    QTest::newRow("login succeeds") << true;
    QTest::newRow("login fails") << false;
}

// A start during the login is neither refused nor carried out: the engine remembers it and decides
// when the login changes.
void TestGrabRunEngine::startWhileLoggingIn()
{
    QFETCH(bool, loginSucceeds);
    fill(2);
    makeEngine(QStringLiteral("enum"));
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("我要抢购")); });
    // Set before the start, since the engine looks at the login when start() is called.
    m_applies->setLogin(Login::LoggingIn, true);
    QSignalSpy started(m_engine.get(), &GrabRunEngine::runStarted);
    QSignalSpy failed(m_engine.get(), &GrabRunEngine::startFailed);
    QCOMPARE(m_engine->start(), GrabRunEngine::Start::WaitingForLogin);
    QVERIFY(m_engine->isWaitingForLogin());
    // Time enough for a run that wrongly went ahead to have begun its first apply.
    QTest::qWait(300);
    QCOMPARE(started.size(), 0);
    QVERIFY(m_applies->started().isEmpty());

    // The login change is told within this call, so the engine has already started or given up
    // when it returns, and the checks need no waiting.
    m_applies->setLogin(loginSucceeds ? Login::Ready : Login::LoggedOut);
    QVERIFY(!m_engine->isWaitingForLogin());
    if (loginSucceeds) {
        QCOMPARE(started.size(), 1);
        QTRY_VERIFY(!m_applies->started().isEmpty());
        QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
        m_engine->requestPause();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    } else {
        // The start that came to nothing reports its reason and frees the run lock, so that
        // another run can start.
        QCOMPARE(started.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("请先登录，再抢购。"));
        QVERIFY(!GrabRunLock::instance()->activeRun());
    }
}

// The last column counts applies in pass 1 with two rows. Three are the lost one, the same product
// again and the second row; two are the first row lost twice; one means that the run stopped at
// the first loss. The enum values go in as int to spare them a metatype.
void TestGrabRunEngine::visitorPage_data()
{
    QTest::addColumn<int>("renewal");
    QTest::addColumn<bool>("lostAgain");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("applies");
    QTest::newRow("renewed: the same product again")
        << int(ApplyService::Renewal::Renewed) << false << int(GrabRunEngine::Paused) << 3;
    QTest::newRow("renewed, lost again at once")
        << int(ApplyService::Renewal::Renewed) << true << int(GrabRunEngine::SessionExpired) << 2;
    QTest::newRow("renewal failed") << int(ApplyService::Renewal::Failed) << false << int(GrabRunEngine::SessionExpired)
                                    << 1;
    QTest::newRow("renewal cancelled") << int(ApplyService::Renewal::Cancelled) << false
                                       << int(GrabRunEngine::LoggedOut) << 1;
}

void TestGrabRunEngine::visitorPage()
{
    QFETCH(int, renewal);
    QFETCH(bool, lostAgain);
    QFETCH(int, reason);
    QFETCH(int, applies);
    fill(2);
    makeEngine(QStringLiteral("enum"));
    m_applies->setRenewal(ApplyService::Renewal(renewal));
    // Here nth counts the applies of one link from 0, so the first row loses the login on its
    // first apply alone, or on every one when lostAgain is set.
    m_applies->setScript([&](const QString& url, int nth) {
        ApplyOutcome outcome;
        if (url == link(0) && (nth == 0 || lostAgain))
            outcome.sessionLost = true;
        else
            outcome = caption(QStringLiteral("我要抢购"));
        return outcome;
    });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    // The pause comes as pass 2 begins, so the counts below are of a single pass. Cases that end
    // earlier do not get here.
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [this](int pass) {
        if (pass == 2)
            m_engine->requestPause();
    });
    m_engine->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::EndReason(reason));
    // The second loss is not met with a second renewal: the login is given up instead, which is
    // why givenUp() is 1 in just that case. Otherwise a login lost at once after each renewal
    // would have the run renewing without end.
    QCOMPARE(m_applies->renewals(), 1);
    QCOMPARE(m_applies->givenUp(), lostAgain ? 1 : 0);
    QCOMPARE(m_applies->started().size(), applies);
    QCOMPARE(m_applies->started().first(), link(0));
    if (applies >= 2)
        QCOMPARE(m_applies->started().at(1), link(0));
    // Three applies mean that the repeat went through and overwrote the notice of the lost login;
    // in the other cases that notice is what the row ends with.
    QCOMPARE(m_model->row(0).applyState.text,
        applies == 3 ? QStringLiteral("正在抢购(第1次)") : GrabRunEngine::kSessionLostState);
}

// The lock is shared by all engines in the program: while one runs, its own second start and that
// of any other engine are refused.
void TestGrabRunEngine::oneRunAtATime()
{
    fill(2);
    makeEngine(QStringLiteral("enum"));
    // Longer than a page's rest between applies: the engine goes while one is in flight.
    m_applies->setAnswerMs(300);
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("即将上线")); });
    // The second engine shares the model but has a service of its own, so an apply it made in
    // spite of the refusal would show in otherApplies.
    ZiRunRules otherRules(m_model.get());
    StandInApplies otherApplies;
    GrabRunEngine other(QStringLiteral("zi"), &otherRules, m_model.get(), &otherApplies, nullptr);
    QCOMPARE(m_engine->start(), GrabRunEngine::Start::Started);
    QCOMPARE(m_engine->start(), GrabRunEngine::Start::Refused);
    QCOMPARE(other.start(), GrabRunEngine::Start::Refused);
    QTRY_VERIFY(!m_applies->started().isEmpty());
    QVERIFY(otherApplies.started().isEmpty());

    // An engine destroyed during its run frees the browsers for the other one.
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QTRY_VERIFY(m_applies->busy());
    m_engine.reset();
    QVERIFY(!GrabRunLock::instance()->activeRun());
    // The engine that was refused before can start now without being made anew.
    QCOMPARE(other.start(), GrabRunEngine::Start::Started);
    QSignalSpy otherEnded(&other, &GrabRunEngine::runEnded);
    other.requestPause();
    QTRY_COMPARE_WITH_TIMEOUT(otherEnded.size(), 1, 5000);
}

void TestGrabRunEngine::refusedLinkNeverOpened_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("form"); // %1: the site's host and port
    QTest::newRow("site's name as user info") << "zi"
                                              << "http://%1@example.invalid/item/1.html";
    QTest::newRow("site's name as user info, enumerated") << "enum"
                                                          << "http://%1@example.invalid/item/1.html";
    QTest::newRow("another host") << "zi"
                                  << "http://example.invalid/item/1.html";
    QTest::newRow("a file") << "zi"
                            << "file:///etc/hostname";
    QTest::newRow("a script") << "enum"
                              << "javascript:alert(1)";
    // In the string itself this is a single backslash. Browsers read it as a slash, which ends the
    // host at example.invalid, while a stricter parser may take the part after the @ for the host.
    QTest::newRow("backslash before the host") << "zi"
                                               << "http://example.invalid\\@%1/item/1.html";
    QTest::newRow("site only in the path") << "zi"
                                           << "http://example.invalid/%1/item/1.html";
    // The host is the right one here; the length alone makes the link unacceptable.
    QTest::newRow("longer than any link") << "zi" << QString("http://%1/item/1.html?q=") + QString(2100, 'a');
}

void TestGrabRunEngine::refusedLinkNeverOpened()
{
    QFETCH(QString, rules);
    QFETCH(QString, form);
    fill(2);
    // A link the table holds from an older links file, an edit of the file or a list page.
    const QString refused = form.contains(QLatin1String("%1")) ? form.arg(QUrl(m_site->listUrl()).authority()) : form;
    // The link is put straight into a row that is already in the table, so it is the engine's own
    // check before an apply that is tested.
    m_model->updateRow(0, [&refused](ProductRow& row) { row.link = refused; });
    makeEngine(rules);
    // Every apply would answer as won, so opening the first row would be plain to see in its
    // state.
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("抢购成功")); });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    // Two full passes run before the pause: the link has to be turned down each time it comes up,
    // not just once.
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [this](int pass) {
        if (pass == 3)
            m_engine->requestPause();
    });
    m_engine->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    // Never opened, nothing recorded of it; the run went on with the other row.
    QCOMPARE(m_applies->started(), QStringList({link(1), link(1)}));
    // Two passes with one good row make two results; the refused row tells none.
    QCOMPARE(written.size(), 2);
    QCOMPARE(m_model->row(0).productState.text, QStringLiteral("此链接非Tarvona官网链接"));
    QCOMPARE(m_model->row(0).applyState.text, QStringLiteral("待申请"));
}

// Five rows with 3 pages need a page to be used again within a pass; with 8 pages the whole pass
// is in flight at once and pages stay idle.
void TestGrabRunEngine::wavesInTableOrder_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("pages");
    QTest::newRow("enumerated, 3 pages") << "enum" << 3;
    QTest::newRow("custom, 3 pages") << "zi" << 3;
    QTest::newRow("custom, more pages than rows") << "zi" << 8;
}

// Applies begin in table order but answer out of order: the time is 30 + 40 × (5 - row) ms, which
// is 230 ms for row 0 and 70 ms for row 4. Each outcome must still find its own row, and no pass
// may begin before the last one is complete.
void TestGrabRunEngine::wavesInTableOrder()
{
    QFETCH(QString, rules);
    QFETCH(int, pages);
    const QStringList captions = {"即将上线", "我要抢购", "抢购中，请稍候", "活动结束", "我要抢购"};
    const int rows = int(captions.size());
    fill(rows);
    makeEngine(rules);
    m_applies->setPages(pages);
    QStringList links;
    for (int row = 0; row < rows; ++row)
        links << link(row);
    // Later rows answer sooner: the outcomes come in another order than the applies began.
    m_applies->setAnswerTime([&](const QString& url) { return 30 + 40 * (rows - int(links.indexOf(url))); });
    m_applies->setScript([&](const QString& url, int) { return caption(captions.at(int(links.indexOf(url)))); });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QStringList results; // links in the order their outcomes were told
    QList<int> passes;
    connect(m_engine.get(), &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex& row, const ApplyOutcome& outcome) {
            // Each outcome lands on its own row.
            QCOMPARE(m_model->row(row.row()).link, outcome.link);
            results << outcome.link;
            passes << outcome.pass;
        });
    // At the start of pass 2 all 5 results of pass 1 must be there, at the start of pass 3 all 10.
    // A free page is thus left idle at the end of a pass instead of being given a row of the next.
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [&](int pass, int) {
        // A pass begins once the one before has every outcome.
        QCOMPARE(results.size(), (pass - 1) * rows);
        if (pass == 3)
            m_engine->requestPause();
    });
    m_engine->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);

    QCOMPARE(m_applies->started(), links + links);
    // This is 3 with three pages, and 5 with eight, since a pass has no more rows than that to put
    // in flight.
    QCOMPARE(m_applies->mostInFlight(), qMin(pages, rows));
    QCOMPARE(results, m_applies->answered());
    // Makes sure that the answer times did shuffle the outcomes; in table order the checks above
    // would prove little.
    QVERIFY(results.mid(0, rows) != links);
    QCOMPARE(passes, QList<int>(rows, 1) + QList<int>(rows, 2));
    for (int row = 0; row < rows; ++row)
        QVERIFY2(m_model->row(row).applyState.text.endsWith(QStringLiteral("第2次)")),
            qPrintable(m_model->row(row).applyState.text));
    // Rows 2 and 3 have captions that no other row has, so an outcome written to the wrong row
    // would show here.
    QCOMPARE(m_model->row(2).productState.text, QStringLiteral("已抢购"));
    QCOMPARE(m_model->row(3).productState.text, QStringLiteral("活动结束"));
}

// Six rows and three pages give two waves. The pause comes during the first, and the second must
// not begin.
void TestGrabRunEngine::pauseInWave()
{
    fill(6);
    makeEngine(QStringLiteral("enum"));
    m_applies->setPages(3);
    m_applies->setAnswerMs(200);
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("我要抢购")); });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    m_engine->start();
    // The pause is asked for only once all three pages are busy, or fewer results would be due.
    QTRY_COMPARE(m_applies->inFlight(), 3);
    m_engine->requestPause();
    // 50 of the 200 ms: long enough to see that the run does not end on the request itself, short
    // enough for the wave to be still in flight.
    QTest::qWait(50);
    // The wave in flight finishes; the run ends with its last outcome.
    QVERIFY(ended.isEmpty());
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    QCOMPARE(written.size(), 3);
    // Longer than an apply takes, so a second wave would have begun by the time the applies are
    // counted.
    QTest::qWait(300);
    QCOMPARE(m_applies->started().size(), 3);
    for (int row = 0; row < 6; ++row)
        QCOMPARE(
            m_model->row(row).applyState.text, row < 3 ? QStringLiteral("正在抢购(第1次)") : QStringLiteral("待申请"));
}

void TestGrabRunEngine::rowsGoneInWave_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("clearAll");
    QTest::newRow("enumerated, row removed") << "enum" << false;
    QTest::newRow("enumerated, table cleared") << "enum" << true;
    QTest::newRow("custom, row removed") << "zi" << false;
    QTest::newRow("custom, table cleared") << "zi" << true;
}

// The middle row of a wave goes while three applies are in flight. Rows 2 and 3 move up to 1 and
// 2, so an engine that kept row numbers would write the late answer into a neighbour.
void TestGrabRunEngine::rowsGoneInWave()
{
    QFETCH(QString, rules);
    QFETCH(bool, clearAll);
    fill(4);
    makeEngine(rules);
    m_applies->setPages(3);
    // The links are copied while the numbers still fit; after the removal link(1) would name
    // another product.
    const QStringList links = {link(0), link(1), link(2), link(3)};
    // The removed row answers last: its outcome comes after the rows below it moved up.
    m_applies->setAnswerTime([&](const QString& url) { return url == links.at(1) ? 300 : 100; });
    // Only the product to be removed answers as won, so a won state on any remaining row would
    // betray an outcome gone astray.
    m_applies->setScript([&](const QString& url, int) {
        return caption(url == links.at(1) ? QStringLiteral("抢购成功") : QStringLiteral("即将上线"));
    });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QList<ApplyOutcome> written;
    connect(m_engine.get(), &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) { written.append(outcome); });
    m_engine->start();
    QTRY_COMPARE(m_applies->inFlight(), 3);
    if (clearAll)
        m_model->clear();
    else
        m_model->removeRows(1, 1);

    // All three applies in flight are still waited for and told, each with nothing written, and
    // the fourth row is not begun.
    if (clearAll) {
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::RowsGone);
        QCOMPARE(m_applies->started().size(), 3);
        QCOMPARE(written.size(), 3);
        for (const ApplyOutcome& outcome : written)
            QVERIFY(outcome.applyState.isEmpty());
    } else {
        // The pause waits until the removed row's own answer has come, or the run might end
        // without having met the case.
        QTRY_VERIFY(m_applies->answered().contains(links.at(1)));
        m_engine->requestPause();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        // The three remaining rows, including the one that took the removed row's place, must all
        // show their own answer.
        QCOMPARE(m_model->rowCount(), 3);
        // The removed row's won outcome is told with its product's name and written nowhere.
        const auto removed = std::find_if(
            written.cbegin(), written.cend(), [&](const ApplyOutcome& outcome) { return outcome.link == links.at(1); });
        QVERIFY(removed != written.cend());
        QCOMPARE(removed->title, QStringLiteral("商品2"));
        QVERIFY(removed->applyState.isEmpty());
        for (int row = 0; row < 3; ++row)
            QCOMPARE(m_model->row(row).productState.text, QStringLiteral("即将上线"));
    }
}

void TestGrabRunEngine::logoutInWave()
{
    fill(5);
    makeEngine(QStringLiteral("zi"));
    m_applies->setPages(3);
    m_applies->setAnswerMs(200);
    m_applies->setScript([](const QString&, int) { return caption(QStringLiteral("我要抢购")); });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    m_engine->start();
    QTRY_COMPARE(m_applies->inFlight(), 3);
    m_applies->setLogin(Login::LoggedOut, true);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::LoggedOut);
    QCOMPARE(written.size(), 0);
    QCOMPARE(m_applies->started().size(), 3);
    // Logging out is the account owner's doing and not a lost session, so the engine must not try
    // to log in again.
    QCOMPARE(m_applies->renewals(), 0);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(m_model->row(row).applyState.text, QStringLiteral("待申请"));
}

// The site is down from the start for 1.5 seconds. Fast failures bring on the hold while a slow
// apply is in flight, and that one's own late failure must neither begin a second hold nor be
// written.
void TestGrabRunEngine::outageInWave()
{
    fill(6);
    makeEngine(QStringLiteral("zi"));
    m_applies->setPages(3);
    const QString slow = link(2);
    // The third row's apply is still in flight when the streak of the others makes the outage.
    m_applies->setAnswerTime([&](const QString& url) { return url == slow ? 300 : 10; });
    m_site->setDown(1500, DemoSite::Down::Unavailable);
    m_applies->setScript([&](const QString&, int) {
        if (m_site->isDown()) {
            ApplyOutcome outcome;
            outcome.openFailure = QStringLiteral("HTTP 503");
            outcome.siteDown = QStringLiteral("HTTP 503");
            return outcome;
        }
        return caption(QStringLiteral("我要抢购"));
    });
    QSignalSpy holding(m_engine->siteOutage(), &SiteOutage::started);
    QSignalSpy holdEnded(m_engine->siteOutage(), &SiteOutage::ended);
    QSignalSpy written(m_engine.get(), &GrabRunEngine::applyResult);
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [this](int pass) {
        if (pass == 2)
            m_engine->requestPause();
    });
    m_engine->start();
    QVERIFY(holding.wait(5000));
    // Noted as soon as the hold begins; it also marks where the applies after the hold start in
    // the list.
    const int beforeHold = int(m_applies->started().size());
    // No apply starts while the run holds; the ones in flight still come back.
    QTRY_VERIFY(!m_applies->busy());
    // Once the last apply is back its page is free, and this wait gives the engine the chance to
    // use it wrongly.
    QTest::qWait(300);
    QCOMPARE(int(m_applies->started().size()), beforeHold);
    QCOMPARE(holding.size(), 1);
    QCOMPARE(written.size(), 0);

    QVERIFY(holdEnded.wait(10000));
    QVERIFY(holdEnded.first().at(3).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    // Every row the outage took goes again, in table order, and each gets its own outcome once.
    QStringList all;
    for (int row = 0; row < 6; ++row)
        all << link(row);
    // All six rows follow, the slow third among them, although it failed only after the hold had
    // begun.
    QCOMPARE(m_applies->started().mid(beforeHold), all);
    // Six results for six rows: none of the failures before the hold was told, neither then nor
    // later.
    QCOMPARE(written.size(), 6);
    for (int row = 0; row < 6; ++row)
        QCOMPARE(m_model->row(row).applyState.text, QStringLiteral("正在抢购(第1次)"));
}

// With 3 lost rows every page of the wave finds the login gone at about the same time, the case in
// which several renewals could be asked for.
void TestGrabRunEngine::visitorPageInWave_data()
{
    QTest::addColumn<int>("lostRows"); // the first rows whose first apply finds a visitor's page
    QTest::newRow("one row of the wave") << 1;
    QTest::newRow("every row of the wave") << 3;
}

void TestGrabRunEngine::visitorPageInWave()
{
    QFETCH(int, lostRows);
    fill(4);
    makeEngine(QStringLiteral("enum"));
    m_applies->setPages(3);
    m_applies->setAnswerMs(50);
    QStringList lost;
    for (int row = 0; row < lostRows; ++row)
        lost << link(row);
    // Only a link's first apply loses the login, so each lost row succeeds when it is tried again
    // after the renewal.
    m_applies->setScript([&](const QString& url, int nth) {
        ApplyOutcome outcome;
        if (nth == 0 && lost.contains(url))
            outcome.sessionLost = true;
        else
            outcome = caption(QStringLiteral("我要抢购"));
        return outcome;
    });
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [this](int pass) {
        if (pass == 2)
            m_engine->requestPause();
    });
    m_engine->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    // One login again for the run, however many pages found the login lost.
    QCOMPARE(m_applies->renewals(), 1);
    QCOMPARE(m_applies->givenUp(), 0);
    // Four rows plus one repeat for each lost one: 5 applies in the first case, 7 in the second. A
    // row that was not lost is not repeated.
    QCOMPARE(int(m_applies->started().size()), 4 + lostRows);
    for (const QString& url : lost)
        QCOMPARE(m_applies->started().count(url), 2);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(m_model->row(row).applyState.text, QStringLiteral("正在抢购(第1次)"));
}

// The columns "why" and "holdReason" come from different places: the first is what the product's
// page gave, the second what the probe of the list page found. With a cut list they read "网络错误
// -354" and "没有完整收到".
void TestGrabRunEngine::productFaultsVersusSite_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("failing"); // rows whose pages fail at the site's level
    QTest::addColumn<QString>("why"); // as the driver tells it
    QTest::addColumn<int>("site");
    QTest::addColumn<QString>("holdReason"); // empty: no hold

    // Three neighbouring rows are just enough for a streak, so the engine has to ask the site
    // before it may treat them as faulty products.
    const QList<int> three = {2, 3, 4};
    const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("three next to each other 502, custom")
        << "zi" << 8 << three << "HTTP 502" << int(SiteState::Whole) << "";
    QTest::newRow("three next to each other 502, enumerated")
        << "enum" << 8 << three << "HTTP 502" << int(SiteState::Whole) << "";
    QTest::newRow("the only product 503") << "zi" << 1 << QList<int> {0} << "HTTP 503" << int(SiteState::Whole) << "";
    QTest::newRow("every product page reset, list whole")
        << "zi" << 8 << all << "连接被中断" << int(SiteState::Whole) << "";
    QTest::newRow("every product page cut, list whole")
        << "enum" << 8 << all << "网络错误 -354" << int(SiteState::Whole) << "";
    QTest::newRow("site 503") << "zi" << 8 << all << "HTTP 503" << int(SiteState::Down503) << "HTTP 503";
    QTest::newRow("site resets") << "enum" << 8 << all << "连接被中断" << int(SiteState::DownReset) << "连接被中断";
    QTest::newRow("list cut as well") << "zi" << 8 << all << "网络错误 -354" << int(SiteState::ListCut)
                                      << "没有完整收到";
    QTest::newRow("list in a redirect loop as well")
        << "zi" << 8 << all << "网络错误 -310" << int(SiteState::ListRedirectLoop) << "跳转循环";
    QTest::newRow("list junk as well") << "enum" << 8 << all << "HTTP 502" << int(SiteState::ListJunk)
                                       << "页面无法识别";
    QTest::newRow("the only product down with the site")
        << "zi" << 1 << QList<int> {0} << "HTTP 503" << int(SiteState::Down503) << "HTTP 503";
}

// A product's failing page is its own trouble while the site's list page comes whole: its row says
// why, the others are applied for in every pass, it is asked again only after its backoff. The
// site is down when its list page does not come whole either.
void TestGrabRunEngine::productFaultsVersusSite()
{
    QFETCH(QString, rules);
    QFETCH(int, rows);
    QFETCH(QList<int>, failing);
    QFETCH(QString, why);
    QFETCH(int, site);
    QFETCH(QString, holdReason);
    fill(rows);
    makeEngine(rules);
    m_applies->setPages(3);
    // The failures are looked up by link because the script and the signals speak of links and not
    // of rows.
    QSet<QString> failingLinks;
    for (int row : failing)
        failingLinks.insert(link(row));
    // The demo site's failure rules go by path, without host and port.
    const QString list = QUrl(m_site->listUrl()).path();
    switch (SiteState(site)) {
    // Nothing to set: the failing product pages come from the script, and the demo site answers
    // only the probes, here with a whole list.
    case SiteState::Whole:
        break;
    // Ten minutes, far beyond the test's own limit of one, so the site does not come back by
    // itself.
    case SiteState::Down503:
        m_site->setDown(600000, DemoSite::Down::Unavailable);
        break;
    case SiteState::DownReset:
        m_site->setDown(600000, DemoSite::Down::Reset);
        break;
    case SiteState::ListCut:
        m_site->setFailure(list, DemoSite::Failure::CutLength);
        break;
    case SiteState::ListRedirectLoop:
        m_site->setFailure(list, DemoSite::Failure::RedirectLoop);
        break;
    case SiteState::ListJunk:
        m_site->setFailure(list, DemoSite::Failure::Garbage);
        break;
    }
    m_applies->setScript([&](const QString& url, int) {
        return failingLinks.contains(url) ? siteFailure(why) : caption(QStringLiteral("我要抢购"));
    });
    // A failing page answers late, as a timed-out one would: the outage counts from its apply's start.
    m_applies->setAnswerTime([&](const QString& url) { return failingLinks.contains(url) ? 400 : 20; });
    // Holds the start of the first failing apply and is set once. The address comes with its time
    // parameter, which is cut off before the lookup.
    QDateTime firstFailureBegan;
    connect(m_engine.get(), &GrabRunEngine::rowApplying, this, [&](const QPersistentModelIndex&, const QString& url) {
        if (!firstFailureBegan.isValid() && failingLinks.contains(url.left(url.indexOf(QLatin1Char('?')))))
            firstFailureBegan = Clock::now();
    });
    constexpr int kPasses = 5;
    QSignalSpy holding(m_engine->siteOutage(), &SiteOutage::started);
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QHash<QString, QList<int>> passesOf; // link -> passes it was applied for in
    connect(m_engine.get(), &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) { passesOf[outcome.link] << outcome.pass; });
    // The pause comes as pass 6 begins, so five passes are complete. The constant needs no
    // capture, being a constexpr.
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [this](int pass) {
        if (pass == kPasses + 1)
            m_engine->requestPause();
    });
    // In the cases with a hold the run would otherwise wait for a site that stays down; the pause
    // ends it at once.
    connect(m_engine->siteOutage(), &SiteOutage::started, this, [this] { m_engine->requestPause(); });
    m_engine->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);

    if (!holdReason.isEmpty()) {
        QCOMPARE(holding.size(), 1);
        QCOMPARE(holding.first().first().toString(), holdReason);
        QCOMPARE(holding.first().at(2).toString(), m_site->listUrl());
        // The hold's start time must match the first failing apply's start within 100 ms. Those
        // pages take 400 ms to answer, so an outage counted from the answer would miss by about
        // that much.
        const qint64 sinceToFirst = holding.first().at(1).toDateTime().msecsTo(firstFailureBegan);
        QVERIFY2(qAbs(sinceToFirst) < 100, qPrintable(QString::number(sinceToFirst)));
        // The streak is the outage's: no row says its page failed.
        for (int row = 0; row < rows; ++row)
            QVERIFY2(m_model->row(row).productState.text != ApplyOutcome::openFailureText(), qPrintable(link(row)));
        return;
    }
    QCOMPARE(holding.size(), 0);
    // The pass counter has moved on to the pass in which the pause was asked for.
    QCOMPARE(m_engine->pass(), kPasses + 1);
    const QList<int> everyPass = {1, 2, 3, 4, 5};
    for (int row = 0; row < rows; ++row) {
        const QString url = link(row);
        // Products without trouble must not lose a single pass to their failing neighbours.
        if (!failingLinks.contains(url)) {
            QCOMPARE(passesOf.value(url), everyPass);
            continue;
        }
        QCOMPARE(m_model->row(row).productState.text, ApplyOutcome::openFailureText());
        QVERIFY2(
            m_model->row(row).productState.toolTip.contains(why), qPrintable(m_model->row(row).productState.toolTip));
        // Asked first in pass 1, then only after its wait.
        const QList<int> asked = passesOf.value(url);
        // Asked in pass 1, and in fewer than all five passes: the backoff must have skipped at
        // least one. How many it skips depends on timing, so the exact number is left open.
        QVERIFY2(!asked.isEmpty() && asked.first() == 1 && asked.size() < kPasses, qPrintable(url));
    }
}

// The third case gives the first apply its button, so the run has seen one working page before the
// buttons go; it must come to the same hold after the same two passes.
void TestGrabRunEngine::buttonlessSite_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("firstHasButton"); // the buttons go after the run's first apply
    QTest::newRow("custom, one page") << "zi" << 1 << false;
    QTest::newRow("enumerated, three pages") << "enum" << 3 << false;
    QTest::newRow("custom, gone after the first apply") << "zi" << 1 << true;
}

// Product pages that open without an apply button, pass after pass: two passes are recorded, then
// the run holds and says so, asks a product page on a backoff, and goes on with the next pass once
// the page has its button again. Each of those applies kept its page for the apply's rhythm.
void TestGrabRunEngine::buttonlessSite()
{
    QFETCH(QString, rules);
    QFETCH(int, pages);
    QFETCH(bool, firstHasButton);
    fill(3);
    makeEngine(rules);
    m_applies->setPages(pages);
    // An answer after 5 ms is quicker than the rhythm allows, so any spacing between applies is
    // the engine's own.
    m_applies->setAnswerMs(5);
    // The site's product pages lack their button as well when the hold asks.
    m_site->resetRequests();
    m_site->setFailure(QStringLiteral("*"), DemoSite::Failure::NoButton);
    bool buttons = false;
    // The condition is looked at when an apply answers. Only a one-page case uses firstHasButton,
    // so a count of 1 then means the run's very first apply.
    m_applies->setScript([&](const QString&, int) {
        const bool first = firstHasButton && m_applies->started().size() == 1;
        return caption(buttons || first ? QStringLiteral("我要抢购") : QString());
    });
    QSignalSpy holding(m_engine->siteOutage(), &SiteOutage::started);
    QSignalSpy holdEnded(m_engine->siteOutage(), &SiteOutage::ended);
    QSignalSpy ended(m_engine.get(), &GrabRunEngine::runEnded);
    QStringList waits;
    connect(m_engine->siteOutage(), &SiteOutage::waiting, this, [&](const QString& text) { waits << text; });
    QList<int> resultPasses;
    connect(m_engine.get(), &GrabRunEngine::applyResult, this,
        [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) { resultPasses << outcome.pass; });
    // A monotonic clock measures the spacing, so neither the test clock nor a change of the
    // system's time can disturb it.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> applyTimes;
    connect(m_engine.get(), &GrabRunEngine::rowApplying, this, [&] { applyTimes << clock.elapsed(); });
    m_engine->start();
    QVERIFY(holding.wait(10000));
    QCOMPARE(m_engine->siteOutage()->kind(), SiteOutage::Kind::NoButton);
    // Three rows in two passes: the results are all told, unlike those of a site outage, and the
    // hold comes only after the second pass.
    QCOMPARE(resultPasses, QList<int>({1, 1, 1, 2, 2, 2}));
    // A page's next apply began no sooner than the rhythm after its last one.
    for (int i = pages; i < applyTimes.size(); ++i)
        QVERIFY2(applyTimes.at(i) - applyTimes.at(i - pages) >= GrabRunEngine::kMinApplyMs - 5,
            qPrintable(QString::number(applyTimes.at(i) - applyTimes.at(i - pages))));
    // With n pages, apply i is compared with apply i - n, since up to n applies may begin
    // together. The check allows 5 ms for the timers' coarseness.
    QTRY_VERIFY(!waits.isEmpty());
    QCOMPARE(waits.first(), QStringLiteral("商品页里找不到申请按钮：网站可能改版或正在维护，5 秒后重试"));

    // Nothing is applied for while the run holds; the first probe still finds no button.
    const int applied = int(m_applies->started().size());
    // The text with 10 seconds appears only after the probe at 5 seconds has found no button, so
    // waiting for it waits for one whole failed probe.
    QTRY_VERIFY_WITH_TIMEOUT(
        waits.contains(QStringLiteral("商品页里找不到申请按钮：网站可能改版或正在维护，10 秒后重试")), 10000);
    QCOMPARE(int(m_applies->started().size()), applied);
    QCOMPARE(holdEnded.size(), 0);
    QCOMPARE(m_site->requestCount(QStringLiteral("/item/")), 1);

    // The button is back: the next probe sees it, the run goes on with the next pass.
    m_site->clearAnswerRules();
    // Both sides must recover: the demo site's page is what the probe sees, this flag is what the
    // applies answer.
    buttons = true;
    // Connected during the hold, so the first pass it can see is 3; that one runs whole, and the
    // pause comes as pass 4 begins.
    connect(m_engine.get(), &GrabRunEngine::passStarted, this, [this](int pass) {
        if (pass == 4)
            m_engine->requestPause();
    });
    // The next probe is up to 10 seconds away, so the wait is longer than that.
    QVERIFY(holdEnded.wait(15000));
    QVERIFY(holdEnded.first().at(3).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(holding.size(), 1);
    // The first six results are from before the hold. The next three are all of pass 3: the run
    // does not repeat pass 2, whose rows had already been told.
    QCOMPARE(resultPasses.mid(6), QList<int>({3, 3, 3}));
    QCOMPARE(m_model->row(0).productState.text, QStringLiteral("我要抢购"));
}

// A main with a core application and no window system: the event loop that the timers need is
// there, and no display is required.
QTEST_GUILESS_MAIN(TestGrabRunEngine)
#include "test_grab_run_engine.moc"
