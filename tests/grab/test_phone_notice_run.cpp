// Phone notices of a real grab run: the enumerated page, a logged-in browser against the demo site,
// and a notice service on 127.0.0.1 that never answers.

#include "browser/BrowserTestSupport.h"
#include "grab/EnumPageFixture.h"
#include "support/DemoSiteFixture.h"
#include "support/NoticeServer.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "run/PhoneNoticeSender.h"
#include "run/PhoneNotices.h"

#include <QPushButton>

class TestPhoneNoticeRun : public QObject
{
    Q_OBJECT

private slots:
    // Each product won is told once although every pass applies for it again, the end of the run
    // once; the unanswered notices hold up no pass.
    void wonProductsOncePerRunAndTheEnd()
    {
        DemoSiteFixture site;
        QVERIFY(site.isRunning());
        NoticeServer server;
        QVERIFY(server.isListening());
        server.setAnswer(NoticeServer::Answer::Never);
        EnumPageFixture env;
        const QString account = QStringLiteral("demo");
        WebBrowserClick driver;
        driver.setLoginUrl(site->loginUrl());
        QSignalSpy success(&driver, &WebBrowserClick::sigLoginSucess);
        driver.login(account, QStringLiteral("demo123"));
        QTRY_COMPARE_WITH_TIMEOUT(success.size(), 1, 30000);
        G_WAIT_SEC = 0;
        // The list pages' links are the demo site's: only the configured site's links become rows.
        G_ALL_GOODS_URL = site->listUrl();
        // The driver logged in above is the account's login.
        AccountSession::instance()->adoptDrivers({&driver}, QStringLiteral("demo"));
        site.resetRecords();

        G_NOTICE_URL = server.base() + QStringLiteral("/hook/tk-31?t={title}&s={state}&tab={tab}&l={link}");
        PhoneNotices::instance()->sender()->setTimeLimit(120000);
        const QList<const DemoProduct*> products
            = EnumPageFixture::productsIn(site->catalog(), {QStringLiteral("我要抢购")}, 3);
        QCOMPARE(products.size(), 3);
        site->setCaption(products.at(0)->id, QStringLiteral("抢购成功"));
        site->setCaption(products.at(1)->id, QStringLiteral("我要抢购"));
        site->setCaption(products.at(2)->id, QStringLiteral("抢购中，请稍候"));

        EnumQiangPage page(nullptr);
        page.parseListPage(QString::fromUtf8(EnumPageFixture::listPage(site->baseUrl().toString(), products)));
        page.slotQuanXuan();
        RunWatchdog watchdog([&page] { page.pauseRunNow(); });
        int noticesAtPause = -1;
        RunTrigger pause([&] { return site->clickCount(products.last()->id, account) == 3; },
            [&] {
                noticesAtPause = server.requests().size();
                page.pauseButton()->click();
            });
        page.grabButton()->click();
        QVERIFY(waitForRunEnd(page.grabRun()));
        QVERIFY(pause.fired());

        // Both won products were told in the first pass; passes 2 and 3 went on while no notice was answered.
        QCOMPARE(noticesAtPause, 2);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, 20000);
        QCOMPARE(PhoneNotices::instance()->sender()->pending(), 3);
        QStringList said;
        for (const NoticeServer::Request& request : server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.path(), QStringLiteral("/hook/tk-31"));
            QCOMPARE(request.queryValue(QStringLiteral("tab")), QStringLiteral("枚举抢购"));
            said << request.queryValue(QStringLiteral("t")) + QLatin1Char('|') + request.queryValue(QStringLiteral("s"))
                    + QLatin1Char('|') + request.queryValue(QStringLiteral("l"));
        }
        QCOMPARE(said,
            (QStringList {
                EnumPageFixture::cell(page, 0, 0) + QStringLiteral("|已抢购|") + EnumPageFixture::cell(page, 0, 7),
                EnumPageFixture::cell(page, 2, 0) + QStringLiteral("|已抢购|") + EnumPageFixture::cell(page, 2, 7),
                QStringLiteral("枚举抢购已停止|已暂停|")}));

        // The service answers at last (a dropped connection is tried again): no notice stays open.
        server.setAnswer(NoticeServer::Answer::Ok);
        server.dropWaiting();
        QTRY_COMPARE_WITH_TIMEOUT(PhoneNotices::instance()->sender()->pending(), 0, 20000);
        AccountSession::instance()->reset();
    }
};

KORVEL_WEB_TEST_MAIN(TestPhoneNoticeRun)
#include "test_phone_notice_run.moc"
