// End to end through the real main window: log in on the demo site, add two links on the custom-link
// tab, grab one pass, pause; the links are back in the next window.

#include "browser/BrowserTestSupport.h"
#include "support/RunTrigger.h"
#include "support/DemoProgramFolder.h"
#include "support/DemoSiteFixture.h"
#include "support/NextStart.h"

#include "accounts/LoginState.h"
#include "grab/ApplyHistoryPage.h"
#include "grab/ZiQiangPage.h"
#include "history/ApplyHistory.h"
#include "kit/AppShutdown.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "ui/CLoginWeb.h"
#include "ui/CShowMainWin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

// Drives the real main window through a user's whole session against a local demo site. The setup
// slot prepares a program folder pointing at that site, and the test slot then works in two
// stages. The first window logs in, adds two links and runs a grab that a signal handler pauses
// from inside the run, after which click counts, row states and history are compared. The second
// window, built after the startup steps run again, must list the same links from storage.
class TestZiMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginAddGrabPause();

private:
    DemoSiteFixture m_site;
    DemoProgramFolder m_folder;
};

void TestZiMainWindow::initTestCase()
{
    QVERIFY(m_site.isRunning());
    // The option written here is what makes the checkbox on the custom-link page start ticked.
    QVERIFY(m_folder.prepare(m_site.site(), "zi_jianlou=1\n"));
}

void TestZiMainWindow::loginAddGrabPause()
{
    const QList<int> ids = m_site->productIds();
    const QStringList links = {m_site->productUrl(ids.at(0)), m_site->productUrl(ids.at(1))};
    m_site->setCaption(ids.at(0), QStringLiteral("我要抢购"));
    m_site->setCaption(ids.at(1), QStringLiteral("即将上线"));
    {
        QVERIFY(runStartupSteps());
        CShowMainWin window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZiQiangPage* page = window.ziPage();
        QCOMPARE(window.tabWidget()->tabText(1), QStringLiteral("自定义抢购"));
        window.tabWidget()->setCurrentWidget(page);
        QVERIFY(page->jianLouCheckBox()->isChecked());

        // Log in with the saved account.
        QPushButton* login = nullptr;
        for (QPushButton* button : window.loginPanel()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("登录"))
                login = button;
        }
        QVERIFY(login);
        login->click();
        QTRY_VERIFY_WITH_TIMEOUT(G_LOGGED_IN, 30000);

        for (const QString& link : links) {
            MessageBoxes::queueTextAnswer(link);
            page->addButton()->click();
            // The link's row fills as its page and picture come.
            QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 30000);
        }
        QCOMPARE(page->model()->rowCount(), 2);

        // Pause (answered Yes) while the second product is applied for: one pass.
        m_site.resetRecords();
        bool paused = false;
        connect(page->grabRun(), &GrabRunEngine::rowApplying, this,
            [&](const QPersistentModelIndex&, const QString& link) {
                if (paused || link != links.at(1))
                    return;
                paused = true;
                MessageBoxes::queueQuestionAnswer(true);
                page->pauseButton()->click();
            });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { AppShutdown::markClosing(); });
        watchdog.start(120000);
        page->grabButton()->click();
        QVERIFY(waitForRunEnd(page->grabRun()));
        watchdog.stop();
        QVERIFY(paused);

        QCOMPARE(m_site->clickCount(ids.at(0), QStringLiteral("demo")), 1);
        QCOMPARE(m_site->clickCount(ids.at(1), QStringLiteral("demo")), 1);
        QCOMPARE(m_site->totalClicks(), 2);
        // After the pause no row claims to be running; the history tab holds what each apply wrote.
        QCOMPARE(page->model()->index(0, ZiQiangPage::ColApplyState).data().toString(), QStringLiteral("已暂停"));
        QCOMPARE(page->model()->index(1, ZiQiangPage::ColApplyState).data().toString(), QStringLiteral("已暂停"));
        window.historyPage()->reload();
        const QList<ApplyRecord> records = ApplyHistory::instance()->load();
        QCOMPARE(window.historyPage()->summaryLabel()->text(), QStringLiteral("共 %1 条").arg(records.size()));
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(1).applyState, QStringLiteral("正在抢购(第1次)"));
        QCOMPARE(records.at(0).applyState, QStringLiteral("即将上线(检测第1次)"));
        QCOMPARE(records.at(0).productState, QStringLiteral("即将上线"));
        QCOMPARE(records.at(0).account, QStringLiteral("demo"));
        QVERIFY(page->grabButton()->isEnabled() && page->addButton()->isEnabled());
        QVERIFY(!page->pauseRequested());
        window.close();
    }

    // The next start lists the stored links again.
    AppShutdown::resetForTests();
    QVERIFY(runStartupSteps());
    CShowMainWin again;
    const ProductRowModel* model = again.ziPage()->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, ZiQiangPage::ColLink).data().toString(), links.at(0));
    QCOMPARE(model->index(1, ZiQiangPage::ColLink).data().toString(), links.at(1));
    QTRY_COMPARE_WITH_TIMEOUT(
        model->index(1, ZiQiangPage::ColProductState).data().toString(), QStringLiteral("即将上线"), 60000);
}

KORVEL_WEB_TEST_MAIN(TestZiMainWindow)
#include "test_zi_main_window.moc"
