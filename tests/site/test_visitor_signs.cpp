// Expiry detection: which pages count as served to a visitor, read from the real engine's scan of
// each page, and the driver's verdict after applying on the demo site before and after its
// sessions end.

#include "browser/BrowserTestSupport.h"
#include "config/ConfigValues.h"
#include "site/VisitorSigns.h"
#include "support/DemoSiteFixture.h"

// Checks the signs of a visitor's page at two levels. The page tests put small HTML pages on the
// demo site, load them in the browser and compare the signs found in the element scan with those
// reported by the apply call. The driver test logs in, applies, ends the sessions on the site and
// applies again, to see that the loss is told from the page served. The site and the log capture
// are shared by all tests, so each clears or numbers what it relies on.
class TestVisitorSigns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isRunning());
        m_log = std::make_unique<LogCapture>();
        G_WAIT_SEC = 0;
    }

    void pages_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("passwordInput");
        QTest::addColumn<bool>("loginAnchor");

        const QString base = m_site->baseUrl().toString();
        const DemoProduct& product = *m_site->catalog().product(3);
        QTest::newRow("logged-in product page")
            << DemoCatalog::productPage(base, product, QStringLiteral("我要抢购"), true) << false << false;
        QTest::newRow("logged-in home page") << DemoCatalog::homePage(QStringLiteral("demo")) << false << false;
        QTest::newRow("visitor product page")
            << DemoCatalog::productPage(base, product, QStringLiteral("我要抢购"), false) << false << true;
        // The two signs do not come together: the visitor's home page has the password input but
        // no login anchor, and the visitor's product page the reverse. Either one has to be
        // enough.
        QTest::newRow("visitor home page") << DemoCatalog::homePage(QString()) << true << false;
        QTest::newRow("login form") << DemoCatalog::loginPage(QString()) << true << false;
        QTest::newRow("login form with error")
            << DemoCatalog::loginPage(QStringLiteral("用户名或密码错误")) << true << false;
        QTest::newRow("login anchor only")
            << QByteArray("<html><body><a href=\"javascript:;\" onclick=\"showLogin()\">登录</a></body></html>")
            << false << true;
        // The handler may have blanks in front, a longer name that begins with showLogin, and
        // arguments, and it need not be on a link.
        QTest::newRow("login anchor with blanks and arguments")
            << QByteArray("<html><body><span onclick=\"  showLoginBox('top')\">请登录</span></body></html>") << false
            << true;
        // The name counts whatever its case but only as a whole, which is why the input named
        // "password" in the next row is no sign.
        QTest::newRow("password input named in capitals")
            << QByteArray("<html><body><input type=\"password\" name=\"PASS\"></body></html>") << true << false;
        QTest::newRow("other password input")
            << QByteArray("<html><body><input type=\"password\" name=\"password\"></body></html>") << false << false;
        // Two near misses: the handler as plain text, and a name that has ShowLogin in it but does
        // not begin with it.
        QTest::newRow("handler named only in text")
            << QByteArray("<html><body><p>onclick=\"showLogin()\"</p><a onclick=\"doShowLogin()\">x</a></body></html>")
            << false << false;
        QTest::newRow("empty page") << QByteArray() << false << false;
    }

    void pages()
    {
        QFETCH(QByteArray, html);
        QFETCH(bool, passwordInput);
        QFETCH(bool, loginAnchor);
        // Each row has its own address, so the browser cannot show the page of an earlier row from
        // its cache.
        const QString path = QStringLiteral("/signs/%1").arg(++m_pageNumber);
        m_site->setPage(path, html);
        BrowserControl browser;
        QVERIFY(loadPage(browser, m_site->baseUrl().toString() + path));
        QList<WebElement> elements;
        QVERIFY(browser.readAllElements(&elements));
        QCOMPARE(VisitorSigns::hasPasswordInput(elements), passwordInput);
        QCOMPARE(VisitorSigns::hasLoginAnchor(elements), loginAnchor);
        QCOMPARE(VisitorSigns::isVisitorPage(elements), passwordInput || loginAnchor);
        // The apply's one script call reads the same signs.
        bool found = true;
        bool clicked = true;
        // Begins as the opposite of what is expected, and found begins as true, so a call that
        // leaves them untouched fails the checks below.
        bool visitorPage = !(passwordInput || loginAnchor);
        QString caption;
        // No element has this class, so nothing is clicked. The call must still finish as Done and
        // report on the page, since a page without the button can be a visitor's too.
        QCOMPARE(browser.clickFirstWithClass(QStringLiteral("no-such-class"), &found, &caption, &clicked, &visitorPage),
            BrowserControl::CallResult::Done);
        QVERIFY(!found);
        QCOMPARE(visitorPage, passwordInput || loginAnchor);
    }

    // The driver applies as usual and tells afterwards whether the page was a visitor's.
    void driverSeesTheSessionEnd()
    {
        WebBrowserClick driver;
        driver.setLoginUrl(m_site->loginUrl());
        QSignalSpy success(&driver, &WebBrowserClick::sigLoginSucess);
        driver.login(QStringLiteral("demo"), QStringLiteral("demo123"));
        QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 30000);
        const QString home = m_site->baseUrl().toString() + QStringLiteral("/");
        QCOMPARE(checkAndWait(driver, home), WebBrowserClick::SessionCheck::LoggedIn);

        m_site.resetRecords();
        QString caption;
        QVERIFY(clickAndWait(driver, m_site->productUrl(4), caption));
        QVERIFY(!driver.sessionLost());
        // Retried because the site may record the click only after the driver has reported it.
        QTRY_COMPARE(m_site->clickCount(4, QStringLiteral("demo")), 1);

        // The sessions end on the site alone. The driver is not told and has to find out from the
        // next page it gets.
        m_site->endAllSessions();
        // Drops the lines of the login and the first apply, so that a session_lost line found
        // later belongs to the apply that follows.
        LogCapture::clear();
        caption.clear();
        clickAndWait(driver, m_site->productUrl(4), caption);
        QVERIFY(driver.sessionLost());
        QCOMPARE(caption, m_site->caption(4)); // the visitor's button has the same caption
        QVERIFY(LogCapture::lines().contains(QStringLiteral("session_lost \"%1\"").arg(m_site->productUrl(4))));
        QCOMPARE(checkAndWait(driver, home), WebBrowserClick::SessionCheck::LoggedOut);

        // A page that does not load says nothing about the session.
        QVERIFY(!clickAndWait(driver, QStringLiteral("http://127.0.0.1:1/item/4.html"), caption));
        // The last apply had set this to true. The verdict belongs to the latest apply and must
        // not be carried over to one whose page never loaded.
        QVERIFY(!driver.sessionLost());
        QCOMPARE(
            checkAndWait(driver, QStringLiteral("http://127.0.0.1:1/")), WebBrowserClick::SessionCheck::Unreachable);
        // Still the one click from before the sessions ended: the apply made as a visitor is not
        // counted for the account.
        QCOMPARE(m_site->clickCount(4, QStringLiteral("demo")), 1);
    }

private:
    DemoSiteFixture m_site;
    std::unique_ptr<LogCapture> m_log;
    int m_pageNumber = 0;
};

KORVEL_WEB_TEST_MAIN(TestVisitorSigns)
#include "test_visitor_signs.moc"
