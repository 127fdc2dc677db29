// One grab run at a time drives the logged-in browsers, and the run's hooks report what it does.
// Both pages with a real, logged-in driver against the demo site.

#include "browser/BrowserTestSupport.h"
#include "grab/ZiPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "grab/ZiQiangPage.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("demo");

} // namespace

class TestGrabRunsOfBothTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneRunPerBrowser();
    void nestedApplyRefused();
    void hooksReportTheRun();
    void pageDestroyedDuringRun();
    void otherTabsNoticeLeavesTheRunGoing();

private:
    void fillEnum(int count);
    void addZiLink(int productId);
    int clicks(int id) { return m_site->clickCount(id, kAccount); }

    DemoSiteFixture m_site;
    WebBrowserClick* m_driver = nullptr;
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<EnumQiangPage> m_enum;
    std::unique_ptr<ZiQiangPage> m_zi;
    std::unique_ptr<LogCapture> m_log;
    QList<const DemoProduct*> m_products;
};

void TestGrabRunsOfBothTabs::initTestCase()
{
    QVERIFY(m_site.isRunning());
    m_driver = new WebBrowserClick;
    m_driver->setLoginUrl(m_site->loginUrl());
    QSignalSpy success(m_driver, &WebBrowserClick::sigLoginSucess);
    m_driver->login(kAccount, QStringLiteral("demo123"));
    QTRY_COMPARE_WITH_TIMEOUT(success.size(), 1, 30000);
}

void TestGrabRunsOfBothTabs::init()
{
    m_fx = std::make_unique<ZiPageFixture>();
    G_ALL_GOODS_URL = m_site->listUrl();
    G_WAIT_SEC = 0;
    // The driver logged in above is the account's login.
    AccountSession::instance()->adoptDrivers({m_driver}, kAccount);
    QVERIFY(m_fx->openDatabase());
    m_enum = std::make_unique<EnumQiangPage>();
    m_zi = std::make_unique<ZiQiangPage>();
    m_products = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, 3);
    QCOMPARE(m_products.size(), 3);
    for (const DemoProduct* product : qAsConst(m_products))
        m_site->setCaption(product->id, QStringLiteral("我要抢购"));
    m_site.resetRecords();
    m_log = std::make_unique<LogCapture>();
}

void TestGrabRunsOfBothTabs::cleanup()
{
    for (const DemoProduct* product : qAsConst(m_products))
        m_site->setCaption(product->id, product->caption);
    m_log.reset();
    m_zi.reset();
    m_enum.reset();
    m_fx.reset();
    AccountSession::instance()->reset();
    QVERIFY(!GrabRunLock::instance()->activeRun());
    // An apply whose tab went finishes by itself: the next case starts with the browser free.
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isApplying(), 30000);
}

void TestGrabRunsOfBothTabs::fillEnum(int count)
{
    m_enum->parseListPage(
        QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), m_products.mid(0, count))));
    m_enum->slotQuanXuan();
}

void TestGrabRunsOfBothTabs::addZiLink(int productId)
{
    MessageBoxes::queueTextAnswer(m_site->productUrl(productId));
    m_zi->addButton()->click();
    // The link's row fills as its page and picture come.
    QTRY_VERIFY_WITH_TIMEOUT(!m_zi->isLoading(), 30000);
    m_site.resetRecords();
}

void TestGrabRunsOfBothTabs::oneRunPerBrowser()
{
    fillEnum(2);
    addZiLink(m_products.at(2)->id);
    QVERIFY(m_enum->grabButton()->isEnabled());
    QVERIFY(m_zi->grabButton()->isEnabled());

    // While the enumerated run goes, the other tab cannot start one: its button is off, and its slot
    // called anyway applies for nothing.
    RunWatchdog watchdog([this] {
        m_enum->pauseRunNow();
        m_zi->pauseRunNow();
    });
    bool ziButtonOff = false;
    RunTrigger tryZi([&] { return clicks(m_products.at(0)->id) == 1; },
        [&] {
            ziButtonOff = !m_zi->grabButton()->isEnabled();
            m_zi->slotZiQiangGou();
            m_enum->pauseRunNow();
        });
    m_enum->grabButton()->click();
    QVERIFY(waitForRunEnd(m_enum->grabRun()));
    QVERIFY(tryZi.fired());
    QVERIFY(ziButtonOff);
    QCOMPARE(clicks(m_products.at(2)->id), 0);
    QVERIFY(m_log->lines().contains(QStringLiteral("grab_run_busy \"zi\"")));
    QVERIFY(!m_zi->isGrabbing());
    // Back when the run ended.
    QVERIFY(m_zi->grabButton()->isEnabled());
    QVERIFY(m_enum->grabButton()->isEnabled());

    // And the other way round.
    m_site.resetRecords();
    bool enumButtonOff = false;
    RunTrigger tryEnum([&] { return clicks(m_products.at(2)->id) == 1; },
        [&] {
            enumButtonOff = !m_enum->grabButton()->isEnabled();
            m_enum->slotQiangGou();
            m_zi->pauseRunNow();
        });
    m_zi->grabButton()->click();
    QVERIFY(waitForRunEnd(m_zi->grabRun()));
    QVERIFY(tryEnum.fired());
    QVERIFY(enumButtonOff);
    QCOMPARE(clicks(m_products.at(0)->id), 0);
    QVERIFY(!m_enum->isGrabRunning());
    QVERIFY(m_enum->grabButton()->isEnabled());
    QVERIFY(m_enum->collectButton()->isEnabled());
}

void TestGrabRunsOfBothTabs::nestedApplyRefused()
{
    // An apply started while the driver is inside another one is refused at once.
    QString outerCaption;
    QString nestedCaption = QStringLiteral("unchanged");
    bool nestedResult = true;
    bool nestedRan = false;
    QTimer::singleShot(0, this, [&] {
        nestedResult = m_driver->clickApplyButton(m_site->productUrl(m_products.at(1)->id));
        nestedRan = true;
    });
    QVERIFY(clickAndWait(*m_driver, m_site->productUrl(m_products.at(0)->id), outerCaption));
    QVERIFY(nestedRan);
    QVERIFY(!nestedResult);
    QCOMPARE(nestedCaption, QStringLiteral("unchanged"));
    QCOMPARE(outerCaption, QStringLiteral("我要抢购"));
    QCOMPARE(clicks(m_products.at(0)->id), 1);
    QCOMPARE(clicks(m_products.at(1)->id), 0);
    QCOMPARE(m_log->lines().filter(QStringLiteral("clickApplyButton_busy")).size(), 1);
    // The guard is lifted afterwards.
    QVERIFY(clickAndWait(*m_driver, m_site->productUrl(m_products.at(1)->id), nestedCaption));
    QCOMPARE(clicks(m_products.at(1)->id), 1);
}

void TestGrabRunsOfBothTabs::hooksReportTheRun()
{
    fillEnum(2);
    GrabRunEngine* run = m_enum->grabRun();
    QSignalSpy started(run, &GrabRunEngine::runStarted);
    QSignalSpy ended(run, &GrabRunEngine::runEnded);
    QSignalSpy passes(run, &GrabRunEngine::passStarted);
    QSignalSpy applying(run, &GrabRunEngine::rowApplying);
    QSignalSpy results(run, &GrabRunEngine::applyResult);
    QSignalSpy active(GrabRunLock::instance(), &GrabRunLock::activeRunChanged);

    RunWatchdog watchdog([this] { m_enum->pauseRunNow(); });
    // Paused from a result hook in pass 2: the run stops before its next row.
    connect(
        run, &GrabRunEngine::applyResult, this, [this](const QPersistentModelIndex&, const ApplyOutcome& outcome) {
            if (outcome.pass == 2)
                m_enum->pauseRunNow();
        });
    QCOMPARE(runToEnd(run), GrabRunEngine::Paused);

    QCOMPARE(started.size(), 1);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Paused);
    QCOMPARE(passes.size(), 2);
    QCOMPARE(passes.at(0), (QVariantList {1, 2}));
    QCOMPARE(passes.at(1), (QVariantList {2, 2}));
    QCOMPARE(applying.size(), 3);
    QCOMPARE(results.size(), 3);
    const QList<QVariant> first = results.first();
    QCOMPARE(first.at(0).value<QPersistentModelIndex>().row(), 0);
    const ApplyOutcome outcome = first.at(1).value<ApplyOutcome>();
    QCOMPARE(outcome.link, m_site->productUrl(m_products.at(0)->id));
    QCOMPARE(outcome.caption, QStringLiteral("我要抢购"));
    QCOMPARE(outcome.applyState.text, QStringLiteral("正在抢购(第1次)"));
    QCOMPARE(outcome.pass, 1);
    QCOMPARE(results.last().at(1).value<ApplyOutcome>().applyState.text, QStringLiteral("正在抢购(第2次)"));
    QCOMPARE(active.size(), 2);
    QCOMPARE(active.at(0).first().value<GrabRunEngine*>(), run);
    QCOMPARE(active.at(1).first().value<GrabRunEngine*>(), nullptr);
}

void TestGrabRunsOfBothTabs::pageDestroyedDuringRun()
{
    addZiLink(m_products.at(0)->id);
    QSignalSpy ended(m_zi->grabRun(), &GrabRunEngine::runEnded);
    RunWatchdog watchdog([this] {
        if (m_zi)
            m_zi->pauseRunNow();
    });
    bool enumButtonOff = false;
    RunTrigger destroy([&] { return m_site->requestCount("/item/") > 0; },
        [&] {
            enumButtonOff = !m_enum->grabButton()->isEnabled();
            m_zi.reset();
        });
    m_zi->grabButton()->click();
    QVERIFY(waitForRunEnd(m_zi->grabRun()));
    QVERIFY(destroy.fired());
    QVERIFY(enumButtonOff);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<GrabRunEngine::EndReason>(), GrabRunEngine::Abandoned);
    QVERIFY(!GrabRunLock::instance()->activeRun());
    QVERIFY(m_enum->grabButton()->isEnabled());
}

// A notice of the other tab is not about the run: left open, it does not hold the run's applies.
void TestGrabRunsOfBothTabs::otherTabsNoticeLeavesTheRunGoing()
{
    fillEnum(2);
    MessageBoxes::clearShown();
    MessageBoxes::setHoldAsked(true);
    RunWatchdog watchdog([this] {
        while (MessageBoxes::answerHeld(true)) { }
        m_enum->pauseRunNow();
    });
    // The custom tab has no link: its grab button says so in a notice that stays open.
    RunTrigger notice([&] { return clicks(m_products.at(0)->id) == 1; }, [&] { m_zi->slotZiQiangGou(); });
    bool openMeanwhile = false;
    RunTrigger goesOn([&] { return clicks(m_products.at(0)->id) == 2; },
        [&] {
            openMeanwhile = MessageBoxes::hasHeld();
            MessageBoxes::answerHeld(true);
            m_enum->pauseRunNow();
        });
    QCOMPARE(runToEnd(m_enum->grabRun()), GrabRunEngine::Paused);
    MessageBoxes::setHoldAsked(false);
    QVERIFY(notice.fired());
    QVERIFY(goesOn.fired());
    QVERIFY(openMeanwhile);
    QCOMPARE(clicks(m_products.at(1)->id), 1);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains(QStringLiteral("请添加商品链接后在抢购！")));
}

KORVEL_WEB_TEST_MAIN(TestGrabRunsOfBothTabs)
#include "test_grab_runs_of_both_tabs.moc"
