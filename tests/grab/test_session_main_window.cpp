// End to end through the real main window, both tabs: log in, grab two products, end every session
// on the site during the run. With the saved password the run logs in again by itself and goes on;
// without it the run ends, the panel shows the expiry and tells the user to log in again.

#include "browser/BrowserTestSupport.h"
#include "grab/EnumPageFixture.h"
#include "support/DemoProgramFolder.h"
#include "support/DemoSiteFixture.h"
#include "support/NextStart.h"
#include "support/RunTrigger.h"

#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "grab/EnumQiangPage.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppShutdown.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "ui/CLoginWeb.h"
#include "ui/CShowMainWin.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

// clicks() asks the site for this account's count, so an apply made under another login would not
// be seen by the checks.
const QString kAccount = QStringLiteral("demo");
// Compared whole with the label's text, font markup included: a new colour or wording in the panel
// has to be repeated here.
const QString kRenewing = QStringLiteral("<font color='yellow'>状态:重新登录中</font>");
const QString kDone = QStringLiteral("<font color='yellow'>状态:已登录</font>");
const QString kExpired = QStringLiteral("<font color='red'>状态:登录已失效</font>");
const QString kExpiredMessage
    = QStringLiteral("<font color=red size=4><B>登录已失效,自动重新登录没有成功,请重新登录后再抢购。</B></font>");

} // namespace

// Both tabs run through the same checks. Each data row builds its own program folder and main
// window, while the demo site and the log capture are shared, so a row has to clear what the one
// before it left behind.
class TestSessionMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isRunning());
        // Created once for the whole class. That is why expiryDuringRun() clears the log before
        // its run: a relogin_ok left from an earlier row would satisfy the check of a later one.
        m_log = std::make_unique<LogCapture>();
    }

    void expiryDuringRun_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("savedPassword");
        QTest::newRow("enumerated, saved password") << "enum" << true;
        QTest::newRow("enumerated, no saved password") << "enum" << false;
        QTest::newRow("custom links, saved password") << "zi" << true;
        QTest::newRow("custom links, no saved password") << "zi" << false;
    }

    void expiryDuringRun()
    {
        QFETCH(QString, tab);
        QFETCH(bool, savedPassword);
        DemoProgramFolder folder;
        QVERIFY(folder.prepare(m_site.site(), "enum_jianlou=0\n"));
        const QList<const DemoProduct*> products
            = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, 2);
        // Stops the row here when the catalogue has too few matching products, before at(1) is
        // read.
        QCOMPARE(products.size(), 2);
        const int first = products.at(0)->id;
        const int second = products.at(1)->id;
        for (const DemoProduct* product : products)
            m_site->setCaption(product->id, QStringLiteral("我要抢购"));

        QVERIFY(runStartupSteps());
        CShowMainWin window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* status = window.loginPanel()->findChild<QLabel*>(QStringLiteral("statusLabel"));
        button(window.loginPanel(), QStringLiteral("登录"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(G_LOGGED_IN, 30000);
        QCOMPARE(status->text(), kDone);
        // Cleared after the login has succeeded, not before: the first login still works, and the
        // renewal later finds no password and logs "relogin_fail no_saved_password".
        if (!savedPassword)
            G_LOGIN_PASSWD.clear(); // typed into the panel, not saved

        // Two products on the tab.
        GrabTab* grabTab = nullptr;
        QPushButton* grab = nullptr;
        int applyColumn = 0;
        // Both branches end with two rows in the table and fill grabTab, grab and applyColumn, so
        // everything after them is the same for either tab.
        if (tab == QLatin1String("enum")) {
            EnumQiangPage* page = window.enumPage();
            // The rows come from generated list HTML handed straight to the parser. Selecting all
            // puts both of them into the run.
            page->parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), products)));
            page->selectAllButton()->click();
            grabTab = page;
            grab = page->grabButton();
            applyColumn = EnumQiangPage::ApplyStateColumn;
        } else {
            ZiQiangPage* page = window.ziPage();
            window.tabWidget()->setCurrentWidget(page);
            for (const DemoProduct* product : products) {
                // Queued before the click, because the add flow takes the link from this answer as
                // soon as it asks.
                MessageBoxes::queueTextAnswer(m_site->productUrl(product->id));
                page->addButton()->click();
                // The link's row fills as its page and picture come.
                QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 30000);
            }
            grabTab = page;
            grab = page->grabButton();
            applyColumn = ZiQiangPage::ColApplyState;
        }
        QCOMPARE(grabTab->model()->rowCount(), 2);
        // Drops the first login's requests, so the /login counts checked after the run, 2 or 0,
        // belong to the renewal alone.
        m_site.resetRecords();
        MessageBoxes::clearShown();
        LogCapture::clear();

        // Every session ends once the first product has been applied for.
        int firstAtExpiry = -1;
        // -1 means that the sessions have not been ended yet. The pause condition tests
        // firstAtExpiry >= 0 for this reason, otherwise the first clicks of the old login could
        // fire it.
        int secondAtExpiry = -1;
        // The counts are taken right after the sessions end, so a higher count later comes from
        // the renewed login. If only the first product was clicked by then, they are 1 and 0.
        RunTrigger expire([&] { return clicks(first) >= 1; },
            [&] {
                m_site->endAllSessions();
                firstAtExpiry = clicks(first);
                secondAtExpiry = clicks(second);
            });
        QStringList statuses;
        // Read inside the signal, since the renewing text has been replaced by the time the run is
        // over.
        connect(SessionKeeper::instance(), &SessionKeeper::renewStarted, this, [&] { statuses << status->text(); });
        // Needs a further click on both products, for example 1 to 2 and 0 to 1. Without a saved
        // password the counts stay put and this must not fire, which is checked below.
        RunTrigger pause(
            [&] { return firstAtExpiry >= 0 && clicks(first) > firstAtExpiry && clicks(second) > secondAtExpiry; },
            [grabTab] { grabTab->pauseRunNow(); });
        // After 240 s the run is ended by marking the program as closing, so a run that does not
        // stop by itself cannot hang the test.
        RunWatchdog watchdog([] { AppShutdown::markClosing(); }, 240000);
        grab->click();
        QVERIFY(waitForRunEnd(grabTab->grabRun()));
        // The slot writes to the local list `statuses`, but its context is the test object, which
        // outlives this row. Left connected, it would touch a dead list in the next row.
        disconnect(SessionKeeper::instance(), nullptr, this, nullptr);
        QVERIFY(expire.fired());
        QCOMPARE(statuses, QStringList {kRenewing});
        QVERIFY(grab->isEnabled());

        if (savedPassword) {
            // Logged in again by itself: the site recorded clicks for both products after the expiry.
            QVERIFY(pause.fired());
            QCOMPARE(status->text(), kDone);
            QVERIFY(G_LOGGED_IN);
            QVERIFY(LogCapture::lines().contains(QStringLiteral("relogin_ok")));
            QCOMPARE(m_site->requestCount(QStringLiteral("/login")), 2);
            QVERIFY(MessageBoxes::shown().isEmpty());
        } else {
            // The run ended by itself; the rows keep their last states.
            QVERIFY(!pause.fired());
            QCOMPARE(status->text(), kExpired);
            QVERIFY(!G_LOGGED_IN);
            // Retried, because the box may come up only after the run has ended.
            QTRY_COMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("提示"));
            QCOMPARE(MessageBoxes::shown().first().text, kExpiredMessage);
            QCOMPARE(m_site->requestCount(QStringLiteral("/login")), 0);
            QCOMPARE(clicks(first), firstAtExpiry);
            QCOMPARE(clicks(second), secondAtExpiry);
            QStringList states;
            for (int row = 0; row < 2; ++row)
                states << grabTab->model()->index(row, applyColumn).data().toString();
            // Which row meets the expiry depends on how far the run had come when the trigger
            // fired. The test therefore looks for the lost state in either row and accepts pass 1
            // or 2 in the other.
            QVERIFY2(states.contains(GrabRunEngine::kSessionLostState), qPrintable(states.join(',')));
            QVERIFY2(states.contains(QStringLiteral("正在抢购(第1次)"))
                    || states.contains(QStringLiteral("正在抢购(第2次)")),
                qPrintable(states.join(',')));
            QVERIFY(LogCapture::lines().contains(QStringLiteral("relogin_fail no_saved_password")));
        }
        // The site outlives the row, so the captions go back to the catalogue's own.
        for (const DemoProduct* product : products)
            m_site->setCaption(product->id, product->caption);
        window.close();
        WebBrowserClick::destroyAll();
        // The list holds pointers to the drivers just destroyed, so it is emptied before the next
        // row logs in.
        G_LOGIN_BROWSERS.clear();
    }

private:
    int clicks(int id) { return m_site->clickCount(id, kAccount); }

    // Matches the whole text and returns the first hit, or null when there is none; the caller has
    // to know that the button exists.
    static QPushButton* button(QWidget* parent, const QString& text)
    {
        for (QPushButton* button : parent->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    DemoSiteFixture m_site;
    std::unique_ptr<LogCapture> m_log;
};

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp.
KORVEL_WEB_TEST_MAIN(TestSessionMainWindow)
#include "test_session_main_window.moc"
