// "显示申请画面": a browser window the user closed stays closed for the rest of its run, and the next
// run shows it again while the setting is on. The real engine on the demo site.

#include "browser/BrowserTestSupport.h"
#include "support/DemoSiteFixture.h"

#include "accounts/AccountSession.h"
#include "config/ConfigValues.h"

class TestClosedBrowserWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isRunning());
        ConfigDefaults::reset();
        G_WAIT_SEC = 0;
    }

    void cleanup() { AccountSession::instance()->reset(); }

    void shownAgainByTheNextRun_data()
    {
        QTest::addColumn<int>("setting");
        QTest::newRow("显示申请画面 on") << 1;
        QTest::newRow("显示申请画面 off") << 0;
    }

    void shownAgainByTheNextRun()
    {
        QFETCH(int, setting);
        G_SHOW_SHENQING = setting;
        WebBrowserClick driver;
        driver.setLoginUrl(m_site->loginUrl());
        driver.showBrowserMaximized();
        QVERIFY(loginAndWait(driver, QStringLiteral("demo"), QStringLiteral("demo123")));
        AccountSession::instance()->adoptDrivers({&driver}, QStringLiteral("demo"));
        QWidget* window = driver.browserControl()->window();
        QTRY_VERIFY(window->isVisible());

        AccountSession::instance()->setRunGoing(true);
        QVERIFY(!window->close());
        // The run's next applies leave it closed, and so does its end.
        for (int id : {1, 2}) {
            const ApplyOutcome outcome = applyAndWait(driver, m_site->productUrl(id));
            QVERIFY(outcome.openFailure.isEmpty());
            QVERIFY(!window->isVisible());
        }
        AccountSession::instance()->setRunGoing(false);
        QVERIFY(!window->isVisible());
        QVERIFY(driver.browserClosedByUser());

        // The next run: shown again as the login showed it, only while the setting is on.
        AccountSession::instance()->setRunGoing(true);
        QCOMPARE(window->isVisible(), setting == 1);
        if (setting == 1)
            QVERIFY(window->windowState() & Qt::WindowMaximized);
        AccountSession::instance()->setRunGoing(false);
    }

private:
    DemoSiteFixture m_site;
};

KORVEL_WEB_TEST_MAIN(TestClosedBrowserWindow)
#include "test_closed_browser_window.moc"
