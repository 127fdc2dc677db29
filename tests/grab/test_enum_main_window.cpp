// End to end through the real main window: log in on the demo site, collect two list pages,
// select all, grab two passes and pause.

#include "browser/BrowserTestSupport.h"
#include "support/RunTrigger.h"
#include "support/DemoProgramFolder.h"
#include "support/DemoSiteFixture.h"
#include "support/NextStart.h"

#include "accounts/LoginState.h"
#include "grab/ApplyHistoryPage.h"
#include "grab/EnumPageFixture.h"
#include "grab/EnumQiangPage.h"
#include "history/ApplyHistory.h"
#include "kit/AppShutdown.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "ui/CLoginWeb.h"
#include "ui/CShowMainWin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

class TestEnumMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginCollectGrabPause();

private:
    DemoSiteFixture m_site;
    DemoProgramFolder m_folder;
};

void TestEnumMainWindow::initTestCase()
{
    QVERIFY(m_site.isRunning());
    QVERIFY(m_folder.prepare(m_site.site(), "enum_jianlou=0\n"));
}

void TestEnumMainWindow::loginCollectGrabPause()
{
    QVERIFY(runStartupSteps());
    CShowMainWin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.tabWidget()->currentWidget(), window.enumPage());

    // Log in with the saved account through the login panel.
    QPushButton* login = nullptr;
    for (QPushButton* button : window.loginPanel()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("登录"))
            login = button;
    }
    QVERIFY(login);
    login->click();
    QTRY_VERIFY_WITH_TIMEOUT(G_LOGGED_IN, 30000);
    QCOMPARE(G_LOGIN_BROWSERS.size(), 1);

    // Collect list pages 1 and 2.
    EnumQiangPage* page = window.enumPage();
    page->fromPageEdit()->setText(QStringLiteral("1"));
    page->toPageEdit()->setText(QStringLiteral("2"));
    page->collectButton()->click();
    QVERIFY(EnumPageFixture::waitForCollection(*page));
    const ProductRowModel* model = page->model();
    const int rows = model->rowCount();
    QVERIFY(rows > 20);
    QStringList expectedPaths = {QStringLiteral("/list?p=1"), QStringLiteral("/list?p=2")};
    QStringList listPaths;
    for (const QString& path : m_site->requestedPaths()) {
        if (path.startsWith(QLatin1String("/list")))
            listPaths << path;
    }
    QCOMPARE(listPaths, expectedPaths);
    QCOMPARE(MessageBoxes::shown().last().text,
             QStringLiteral("<font color='red' size=5><B>所有商品已经采集完毕!</B></font>"));

    QList<int> ids;
    for (int row = 0; row < rows; ++row) {
        const QString link = model->index(row, EnumQiangPage::LinkColumn).data().toString();
        const int id = link.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        QCOMPARE(m_site->productUrl(id), link);
        ids << id;
    }

    // Select all, grab, and pause when the third pass begins: every product has then been applied
    // for twice. The pause is asked for before the pass's first row, so no third apply starts.
    page->selectAllButton()->click();
    QVERIFY(page->hasCheckedRow());
    m_site.resetRecords();
    bool paused = false;
    connect(page->grabRun(), &GrabRunEngine::passStarted, this, [&](int pass) {
        if (pass != 3 || paused)
            return;
        for (int id : ids)
            QCOMPARE(m_site->clickCount(id, QStringLiteral("demo")), 2);
        paused = true;
        page->pauseButton()->click();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { AppShutdown::markClosing(); });
    watchdog.start(240000);
    page->grabButton()->click();
    QVERIFY(waitForRunEnd(page->grabRun()));
    watchdog.stop();
    QVERIFY(paused);

    // The site recorded one click per product and pass.
    for (int id : ids)
        QCOMPARE(m_site->clickCount(id, QStringLiteral("demo")), 2);
    QCOMPARE(m_site->totalClicks(), 2 * rows);
    // After the pause running states read "已暂停"; the history tab has one record per product and pass.
    for (int row = 0; row < rows; ++row) {
        const QString applyState = model->index(row, EnumQiangPage::ApplyStateColumn).data().toString();
        QVERIFY2(applyState == QStringLiteral("待申请") || applyState == QStringLiteral("已暂停"), qPrintable(applyState));
    }
    window.historyPage()->reload();
    const QList<ApplyRecord> records = ApplyHistory::instance()->load();
    QCOMPARE(window.historyPage()->summaryLabel()->text(), QStringLiteral("共 %1 条").arg(records.size()));
    QCOMPARE(records.size(), 2 * rows);
    for (const ApplyRecord& record : records) {
        QVERIFY2(record.applyState.isEmpty() || record.applyState.endsWith(QStringLiteral("第%1次)").arg(record.pass)),
                 qPrintable(record.applyState));
        QCOMPARE(record.tab, QStringLiteral("枚举抢购"));
    }
    QVERIFY(page->grabButton()->isEnabled());
    QVERIFY(page->collectButton()->isEnabled());
    QVERIFY(!page->pauseRequested());
    window.close();
}

KORVEL_WEB_TEST_MAIN(TestEnumMainWindow)
#include "test_enum_main_window.moc"
