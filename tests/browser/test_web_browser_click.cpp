#include "browser/BrowserControl.h"
#include "browser/BrowserTestSupport.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "support/DemoSiteFixture.h"

#include "DemoCatalog.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

namespace {

// Login forms that post with GET to /answer, a page without a password input.
const QByteArray kMixedCaseForm = R"HTML(<!DOCTYPE html><html><body>
<form action="/answer" method="get">
<input type="text" name="Name"><input type="password" name="PASS"><input type="text" name="other">
<input type="submit" value="login">
</form></body></html>)HTML";

// HTML treats SUBMIT like submit, so a user could press this button. The driver is expected to
// compare the type as written: it fills both fields and leaves the button alone.
const QByteArray kUpperSubmitForm = R"HTML(<!DOCTYPE html><html><body>
<form action="/answer" method="get">
<input type="text" name="name"><input type="password" name="pass">
<input type="SUBMIT" value="login">
</form></body></html>)HTML";

// The submit input stands before the fields, so taking the inputs in document order sends the form
// while both are still empty: /answer?name=&pass=.
const QByteArray kSubmitFirstForm = R"HTML(<!DOCTYPE html><html><body>
<form action="/answer" method="get">
<input type="submit" value="login">
<input type="text" name="name"><input type="password" name="pass">
</form></body></html>)HTML";

// The button element would submit the form in a browser, but it is not an input, and loginForms()
// expects it not to be clicked.
const QByteArray kNoSubmitForm = R"HTML(<!DOCTYPE html><html><body>
<form action="/answer" method="get">
<input type="text" name="name"><input type="password" name="pass">
<button type="submit">login</button>
</form></body></html>)HTML";

// The page moves on by itself once the driver has written the name: it looks at its input on every
// turn of its task queue, and after moving on keeps its thread busy a while, as a heavy page script
// does, so whatever the driver asks of the page next comes after the new load has begun.
const QByteArray kMovingForm = R"HTML(<!DOCTYPE html><html><body>
<script>var turns = new MessageChannel();
turns.port1.onmessage = function () {
  var name = document.querySelector('[name=name]');
  if (name && name.value) {
    location.href = '/moved';
    var t = Date.now(); while (Date.now() - t < 300) {}
    return;
  }
  turns.port2.postMessage(0);
};
window.addEventListener('load', function () { turns.port2.postMessage(0); });</script>
<form action="/answer" method="get">
<input type="text" name="name"><input type="password" name="pass">
<input type="button" value="help"><input type="submit" value="login">
</form></body></html>)HTML";

// The page's own script never gives the renderer back: no script of ours gets an answer.
const QByteArray kHangingPage = R"HTML(<!DOCTYPE html><html><body><p class="message">hang</p>
<script>for (;;) {}</script>
</body></html>)HTML";

// Keeps its renderer busy 1.5 s of every 1.6 s from just after its load event.
const char* const kBusyScript = "<script>function busy() { var t = Date.now(); while (Date.now() - t < 1500) {} }"
                                "window.addEventListener('load', function () { setTimeout(function () { busy(); "
                                "setInterval(busy, 1600); }, 50); });"
                                "</script>";

const QByteArray kAnswerPage = "<!DOCTYPE html><html><body><p class=\"message\">answered</p></body></html>";
const QByteArray kMovedPage = "<!DOCTYPE html><html><body><p class=\"message\">moved</p></body></html>";

// Product pages: every button click is written into the page's log.
QByteArray productPage(const QString& buttons)
{
    // hit() appends its mark to .log and replaces the button's caption. The log therefore tells
    // which button was clicked and how often, and a driver that still reports the old caption must
    // have read it before clicking.
    return QStringLiteral(R"HTML(<!DOCTYPE html><html><body>
<script>function hit(el, n) { document.querySelector('.log').textContent += n; el.textContent = '已申请'; }</script>
%1
<div class="log"></div>
</body></html>)HTML")
        .arg(buttons)
        .toUtf8();
}

// A product page with a picture, a video and a web font, each in its own folder of the site.
QByteArray heavyProductPage(const QString& folder)
{
    // One arg() call fills all three %1 places with the same folder. The font is applied to
    // .btn-buy because a browser fetches a declared font face only when some text uses it.
    return productPage(QStringLiteral(
        R"B(<style>@font-face { font-family: shop; src: url("%1/face.woff2") format("woff2"); }
           .btn-buy { font-family: shop; }</style>
           <img src="%1/pic.png" width="200" height="150"><video src="%1/clip.webm" preload="auto"></video>
           <a class="btn-buy" onclick="hit(this, 'h')">我要抢购</a>)B")
                           .arg(folder));
}

// Must name the same three paths that heavyProductPage() writes into its page, or the tests would
// watch addresses that nobody requests.
QStringList heavyParts(const QString& folder)
{
    return {folder + "/pic.png", folder + "/clip.webm", folder + "/face.woff2"};
}

} // namespace

class TestWebBrowserClick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // After the test runner's own handler, which it installs when it starts.
        m_log = std::make_unique<LogCapture>();
        QVERIFY(m_site.isRunning());
        ConfigDefaults::reset();
        // Zero leaves out the extra wait rounds after the button is found. applyLogLines() is the
        // one test that raises it, and it sets it back to 0.
        G_WAIT_SEC = 0;
        m_site->setPage("/form/mixed-case", kMixedCaseForm);
        m_site->setPage("/form/upper-submit", kUpperSubmitForm);
        m_site->setPage("/form/submit-first", kSubmitFirstForm);
        m_site->setPage("/form/no-submit", kNoSubmitForm);
        m_site->setPage("/form/moving", kMovingForm);
        m_site->setPage("/answer", kAnswerPage);
        m_site->setPage("/moved", kMovedPage);
        // The disabled button comes first and also carries the class btn-buy, so a loose match
        // would click it and log "d". The wanted one has blanks and a tab around its class, so an
        // exact match without trimming would miss it.
        m_site->setPage("/buy/padded",
            productPage(
                R"B(<a class="btn-buy btn-buy-disable" onclick="hit(this, 'd')">已结束</a>
               <a class="  btn-buy	" onclick="hit(this, 'p')">我要抢购</a>)B"));
        m_site->setPage("/buy/disabled-only",
            productPage(R"B(<a class="btn-buy btn-buy-disable" onclick="hit(this, 'd')">已结束</a>)B"));
        // Both elements match the class. Only the first may be clicked, which logs "1"; clicking
        // both would log "12".
        m_site->setPage("/buy/two",
            productPage(
                R"B(<a class="btn-buy" onclick="hit(this, '1')">还有机会</a>
               <span class="btn-buy" onclick="hit(this, '2')">第二个</span>)B"));
        // The button exists while the page is parsed and is gone once the load handler has run. A
        // driver that clicks before the load has ended would still find it and log "r".
        m_site->setPage("/buy/removed",
            productPage(
                R"B(<script>window.addEventListener('load', function () { document.querySelector('.btn-buy').remove(); });</script>
               <a class="btn-buy" onclick="hit(this, 'r')">抢购中</a>)B"));
        // Writes a line like the page's load report while it is still loading (its frame holds the load).
        m_site->setPage("/buy/forged-report",
            productPage(
                R"B(<script>console.log('korvel-load-ended 0123456789abcdef0123456789abcdef ' + location.href);</script>
               <a class="btn-buy" onclick="hit(this, document.readyState)">我要抢购</a><iframe src="/silent?ms=800"></iframe>)B"));
        // The password holds both kinds of quotes, a closing script tag and a backslash. Any of
        // them could end or change a script that had the text pasted in without escaping.
        m_site->addAccount(QStringLiteral("quoted"), QStringLiteral("a'b\"c</script>\\x"));
    }

    // The apply needs the button only: pictures, media and fonts that never answer hold nothing up,
    // and are not even asked for.
    void applyFetchesNoPicturesMediaOrFonts()
    {
        const QString folder = QStringLiteral("/never");
        m_site->setPage("/buy/heavy", heavyProductPage(folder));
        for (const QString& part : heavyParts(folder))
            m_site->setFailure(part, DemoSite::Failure::Silent);
        m_site->setFailure(QStringLiteral("/img/7.png"), DemoSite::Failure::Silent);
        m_site->setCaption(7, QStringLiteral("还有机会"));

        WebBrowserClick driver;
        QString caption;
        QVERIFY(clickAndWait(driver, m_site->baseUrl().toString() + "/buy/heavy", caption));
        QCOMPARE(caption, QStringLiteral("我要抢购"));
        QCOMPARE(textOfClass(*driver.browserControl(), "log"), QStringLiteral("h"));
        const ApplyOutcome outcome = applyAndWait(driver, m_site->productUrl(7));
        QVERIFY(outcome.clicked);
        QCOMPARE(outcome.caption, QStringLiteral("还有机会"));
        QVERIFY(outcome.openFailure.isEmpty());
        QVERIFY(!outcome.cancelled);
        QCOMPARE(m_site->requestCount(folder + "/"), 0);
        QCOMPARE(m_site->requestCount(QStringLiteral("/img/7.png")), 0);
        // The page's own report ended the wait, not the bound of the wait.
        QVERIFY(!LogCapture::lines().contains("quit_wait"));
    }

    // A browser the user watches, and every page that is not an apply, load as they are.
    void shownBrowserAndLoginPageFetchEverything()
    {
        const QString folder = QStringLiteral("/shown");
        m_site->setPage("/buy/heavy-shown", heavyProductPage(folder));
        WebBrowserClick shown;
        shown.showBrowserMaximized();
        QString caption;
        QVERIFY(clickAndWait(shown, m_site->baseUrl().toString() + "/buy/heavy-shown", caption));
        QCOMPARE(caption, QStringLiteral("我要抢购"));
        QVERIFY(!shown.browserControl()->refusesPictures());
        for (const QString& part : heavyParts(folder))
            QTRY_VERIFY2(m_site->requestCount(part) > 0, qPrintable(part));

        // A hidden driver applies without pictures, then loads a login page with its picture in full.
        const QString loginFolder = QStringLiteral("/login-parts");
        QByteArray loginPage = DemoCatalog::loginPage(QString());
        loginPage.replace("<form", "<img src=\"/login-parts/code.png\" width=\"80\" height=\"30\"><form");
        m_site->setPage("/login-with-picture", loginPage);
        m_site->setAnswerDelay(loginFolder + "/code.png", 300);
        WebBrowserClick driver;
        QVERIFY(clickAndWait(driver, m_site->productUrl(8), caption));
        QVERIFY(driver.browserControl()->refusesPictures());
        driver.setLoginUrl(m_site->baseUrl().toString() + "/login-with-picture");
        QVERIFY(loginAndWait(driver, QStringLiteral("demo"), QStringLiteral("demo123")));
        QCOMPARE(m_site->requestCount(loginFolder + "/code.png"), 1);
        QVERIFY(!driver.browserControl()->refusesPictures());
    }

    // Qt Test calls this before each test function and each data row, so LogCapture::lines() holds
    // only what the current row has logged.
    void init() { LogCapture::clear(); }

    void rightAccountLogsInAndApplies()
    {
        WebBrowserClick driver;
        QSignalSpy success(&driver, &WebBrowserClick::sigLoginSucess);
        QSignalSpy failure(&driver, &WebBrowserClick::sigLoginFail);
        driver.setLoginUrl(m_site->loginUrl());
        driver.login(QStringLiteral("demo"), QStringLiteral("demo123"));
        // A request: the answer comes later, never inside the call.
        QVERIFY(driver.isLoggingIn());
        QCOMPARE(success.count() + failure.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 30000);
        QCOMPARE(failure.count(), 0);
        QVERIFY(!driver.isLoggingIn());
        const QStringList lines = LogCapture::lines();
        // The steps in their order.
        const QStringList steps {"waitWebFinish_11", "loginurl_load_finish", "getname \"name\"", "成功写入用户名",
            "getname \"pass\"", "成功写入密码", "成功点击登录", "login_checked accepted"};
        int at = -1;
        for (const QString& step : steps) {
            const int next = lines.indexOf(step, at + 1);
            QVERIFY2(next > at, qPrintable(step + "\n" + lines.join('\n')));
            at = next;
        }
        QVERIFY(!lines.join('\n').contains("demo123"));

        m_site->resetClicks();
        m_site->setCaption(5, QStringLiteral("我要抢购"));
        QSignalSpy finished(&driver, &WebBrowserClick::applyFinished);
        QVERIFY(driver.clickApplyButton(m_site->productUrl(5)));
        QVERIFY(driver.isApplying());
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(!driver.isApplying());
        const ApplyOutcome outcome = finished.first().first().value<ApplyOutcome>();
        QVERIFY(outcome.clicked);
        QCOMPARE(outcome.caption, QStringLiteral("我要抢购"));
        QTRY_COMPARE(m_site->clickCount(5, QStringLiteral("demo")), 1);
        QCOMPARE(m_site->totalClicks(), 1);
    }

    void passwordWithQuotesLogsIn()
    {
        WebBrowserClick driver;
        driver.setLoginUrl(m_site->loginUrl());
        QVERIFY(loginAndWait(driver, QStringLiteral("quoted"), QStringLiteral("a'b\"c</script>\\x")));
    }

    void wrongPasswordFails()
    {
        WebBrowserClick driver;
        QSignalSpy success(&driver, &WebBrowserClick::sigLoginSucess);
        QSignalSpy failure(&driver, &WebBrowserClick::sigLoginFail);
        driver.setLoginUrl(m_site->loginUrl());
        driver.login(QStringLiteral("demo"), QStringLiteral("wrong"));
        QTRY_COMPARE_WITH_TIMEOUT(failure.count(), 1, 30000);
        QCOMPARE(success.count(), 0);
        // The submit was clicked: only the answer page tells the failure, and it was the site's refusal.
        QVERIFY(LogCapture::lines().contains("成功点击登录"));
        QVERIFY(driver.loginRefused());
        QVERIFY(!driver.loginUnanswered());
        QVERIFY(LogCapture::lines().contains("login_checked refused"));

        // A visitor's apply button only opens the login box: no click reaches the site.
        m_site->resetClicks();
        QString caption;
        QVERIFY(clickAndWait(driver, m_site->productUrl(5), caption));
        EventWait::sleep(300);
        QCOMPARE(m_site->totalClicks(), 0);
    }

    void loginForms_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("answerRequest"); // empty: the form was never submitted
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<QStringList>("absentLines");
        QTest::newRow("names differ in case only")
            << "/form/mixed-case" << true << "/answer?Name=demo&PASS=demo123&other="
            << QStringList {"getname \"Name\"", "成功写入用户名", "getname \"PASS\"", "成功写入密码",
                   "getname \"other\"", "成功点击登录"}
            << QStringList {};
        QTest::newRow("type SUBMIT is not clicked")
            << "/form/upper-submit" << false << QString() << QStringList {"成功写入用户名", "成功写入密码"}
            << QStringList {"成功点击登录"};
        QTest::newRow("submit before the inputs")
            << "/form/submit-first" << true << "/answer?name=&pass=" << QStringList {"成功点击登录"}
            << QStringList {"getname \"name\"", "成功写入用户名", "成功写入密码"};
        QTest::newRow("no submit input") << "/form/no-submit" << false << QString()
                                         << QStringList {"成功写入用户名", "成功写入密码"}
                                         << QStringList {"成功点击登录"};
        // The pause before the button input waits for the page's reaction to what was written.
        QTest::newRow("page moves on between operations")
            << "/form/moving" << false << QString() << QStringList {"成功写入用户名", "login_page_moved"}
            << QStringList {"成功点击登录"};
    }

    void loginForms()
    {
        QFETCH(QString, path);
        QFETCH(bool, succeeds);
        QFETCH(QString, answerRequest);
        QFETCH(QStringList, expectedLines);
        QFETCH(QStringList, absentLines);
        m_site->resetRequests();
        WebBrowserClick driver;
        QSignalSpy success(&driver, &WebBrowserClick::sigLoginSucess);
        QSignalSpy failure(&driver, &WebBrowserClick::sigLoginFail);
        driver.setLoginUrl(m_site->baseUrl().toString() + path);
        driver.login(QStringLiteral("demo"), QStringLiteral("demo123"));
        QTRY_COMPARE_WITH_TIMEOUT(success.count() + failure.count(), 1, 30000);
        QCOMPARE(success.count(), succeeds ? 1 : 0);
        // A form that was not sent is no refusal: nobody answered the password.
        QVERIFY(!driver.loginRefused());
        const QStringList requests = m_site->requestedPaths();
        if (answerRequest.isEmpty())
            QCOMPARE(m_site->requestCount("/answer"), 0);
        else
            QVERIFY2(requests.contains(answerRequest), qPrintable(requests.join(' ')));
        const QStringList lines = LogCapture::lines();
        for (const QString& line : expectedLines)
            QVERIFY2(lines.contains(line), qPrintable(line));
        for (const QString& line : absentLines)
            QVERIFY2(!lines.contains(line), qPrintable(line));
    }

    // In rows that click nothing the caption is "unchanged", the text the test puts in beforehand.
    // The forged-report page logs document.readyState at the moment of the click, so "complete"
    // proves that the click waited for the whole load, including the frame that takes 800 ms.
    void applyButtonMatching_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("pageLog");
        QTest::newRow("blanks around the class") << "/buy/padded" << true << "我要抢购"
                                                 << "p";
        QTest::newRow("disabled class is not it") << "/buy/disabled-only" << false << "unchanged"
                                                  << "";
        QTest::newRow("first of two only") << "/buy/two" << true << "还有机会"
                                           << "1";
        QTest::newRow("clicked once complete, whatever the page writes") << "/buy/forged-report" << true << "我要抢购"
                                                                         << "complete";
        QTest::newRow("removed by the page's load handler") << "/buy/removed" << false << "unchanged"
                                                            << "";
    }

    void applyButtonMatching()
    {
        QFETCH(QString, path);
        QFETCH(bool, clicked);
        QFETCH(QString, caption);
        QFETCH(QString, pageLog);
        WebBrowserClick driver;
        QString text = QStringLiteral("unchanged");
        QCOMPARE(clickAndWait(driver, m_site->baseUrl().toString() + path, text), clicked);
        QCOMPARE(text, caption);
        QCOMPARE(textOfClass(*driver.browserControl(), "log"), pageLog);
    }

    void applyLogLines_data()
    {
        QTest::addColumn<int>("waitSec");
        QTest::addColumn<QStringList>("tail");
        // The caption is in quotes because the log line carries them, as it does for the address
        // checked in applyLogLines().
        const QString start = QStringLiteral("startClick_ \"我要抢购\"");
        QTest::newRow("no wait") << 0 << QStringList {start, "clickurl_load_finish__end"};
        QTest::newRow("one second: two rounds")
            << 1
            << QStringList {start, "cccccccccc", "ddddddddd", "cccccccccc", "ddddddddd", "clickurl_load_finish__end"};
    }

    void applyLogLines()
    {
        QFETCH(int, waitSec);
        QFETCH(QStringList, tail);
        G_WAIT_SEC = waitSec;
        WebBrowserClick driver;
        const QString url = m_site->baseUrl().toString() + "/buy/padded";
        QString text;
        QVERIFY(clickAndWait(driver, url, text));
        G_WAIT_SEC = 0;
        const QStringList lines = LogCapture::from("waitWebFinish_11");
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), QStringLiteral("waitWebFinish_11"));
        int at = 1;
        while (at < lines.size() && lines.at(at).startsWith("waitfinish_second_xx"))
            ++at;
        QCOMPARE(lines.at(at), QStringLiteral("clickurl_load_finish \"%1\"").arg(url));
        QCOMPARE(lines.mid(at + 1).join('\n'), tail.join('\n'));
    }

    // A second apply while one is under way is refused at once, without a signal; the one under way
    // still ends once.
    void applyUnderWayRefusesAnother()
    {
        WebBrowserClick driver;
        QSignalSpy finished(&driver, &WebBrowserClick::applyFinished);
        QVERIFY(driver.clickApplyButton(m_site->baseUrl().toString() + "/buy/two"));
        QVERIFY(!driver.clickApplyButton(m_site->baseUrl().toString() + "/buy/padded"));
        QCOMPARE(LogCapture::lines().filter("clickApplyButton_busy").size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.first().first().value<ApplyOutcome>().caption, QStringLiteral("还有机会"));
        EventWait::sleep(300);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(textOfClass(*driver.browserControl(), "log"), QStringLiteral("1"));
    }

    void pageThatNeverCompletes()
    {
        WebBrowserClick driver;
        const ApplyOutcome outcome = applyAndWait(driver, m_site->baseUrl().toString() + "/silent?ms=30000");
        QVERIFY(!outcome.clicked);
        QVERIFY(outcome.caption.isEmpty());
        QCOMPARE(outcome.openFailure, QStringLiteral("页面在时限内没有打开"));
        QCOMPARE(outcome.siteDown, QStringLiteral("没有应答"));
        const QStringList lines = LogCapture::from("waitWebFinish_11");
        QCOMPARE(lines.size(), 1 + 71 + 1);
        QCOMPARE(lines.at(1), QStringLiteral("waitfinish_second_xx 1"));
        QCOMPARE(lines.at(71), QStringLiteral("waitfinish_second_xx 71"));
        QCOMPARE(lines.last(), QStringLiteral("quit_wait"));
    }

    void loginFilledOnlyOnTheLoginHost_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("redirect on the same host") << false;
        QTest::newRow("redirect to another host") << true;
    }

    void loginFilledOnlyOnTheLoginHost()
    {
        QFETCH(bool, elsewhere);
        // A second server; "localhost" is another host name than the 127.0.0.1 of the login address.
        DemoSite other;
        QVERIFY(other.start());
        const QString target = elsewhere ? QStringLiteral("http://localhost:%1/login").arg(other.baseUrl().port())
                                         : QStringLiteral("/login");
        m_site->resetRequests();
        WebBrowserClick driver;
        driver.setLoginUrl(m_site->baseUrl().toString() + "/goto?to=" + QUrl::toPercentEncoding(target));
        QCOMPARE(loginAndWait(driver, QStringLiteral("demo"), QStringLiteral("demo123")), !elsewhere);
        const QStringList lines = LogCapture::lines();
        if (elsewhere) {
            // The other server showed its login form, and got nothing.
            QVERIFY(other.requestCount("/login") >= 1);
            QVERIFY(other.loginPosts().isEmpty());
            QVERIFY(m_site->loginPosts().isEmpty());
            QVERIFY(lines.contains(QStringLiteral("login_page_elsewhere \"localhost\"")));
            QVERIFY(!lines.contains(QStringLiteral("成功写入用户名")));
        } else {
            QCOMPARE(m_site->loginPosts(), QStringList {QStringLiteral("demo")});
        }
    }

    // A login page whose renderer never answers a script: the wait keeps its bound (70 rounds of
    // 250 ms; a ready-state script that never answers adds nothing of its own), and the login then
    // ends as unanswered.
    void rendererAnsweringNoScriptKeepsTheBound()
    {
        m_site->setPage("/hang.html", kHangingPage);
        auto driver = std::make_unique<WebBrowserClick>();
        QSignalSpy success(driver.get(), &WebBrowserClick::sigLoginSucess);
        QSignalSpy failure(driver.get(), &WebBrowserClick::sigLoginFail);
        driver->setLoginUrl(m_site->baseUrl().toString() + "/hang.html");
        QElapsedTimer clock;
        clock.start();
        driver->login(QStringLiteral("demo"), QStringLiteral("demo123"));
        QTRY_COMPARE_WITH_TIMEOUT(failure.count(), 1, 60000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 17000, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 30000, qPrintable(QString::number(elapsed)));
        QCOMPARE(success.count(), 0);
        QVERIFY(driver->loginUnanswered());
        QVERIFY(!driver->loginRefused());
        const QStringList lines = LogCapture::from("waitWebFinish_11");
        QCOMPARE(lines.size(), 1 + 71 + 1 + 1);
        QCOMPARE(lines.at(71), QStringLiteral("waitfinish_second_xx 71"));
        QCOMPARE(lines.mid(72), QStringList({"quit_wait", "login_checked unanswered"}));
    }

    void busyRendererNeverPassesForTheNextPage()
    {
        const QList<int> ids = m_site->productIds();
        const int oldId = ids.at(6);
        const int newId = ids.at(7);
        m_site->setCaption(newId, QStringLiteral("我要抢购"));
        QByteArray busyPage = DemoCatalog::productPage(
            m_site->baseUrl().toString(), *m_site->catalog().product(oldId), QStringLiteral("即将上线"), true);
        busyPage.replace("</body>", QByteArray(kBusyScript) + "</body>");
        m_site->setPage("/busy.html", busyPage);

        WebBrowserClick driver;
        driver.setLoginUrl(m_site->loginUrl());
        QVERIFY(loginAndWait(driver, QStringLiteral("demo"), QStringLiteral("demo123")));
        BrowserControl* browser = driver.browserControl();
        m_site->resetClicks();

        // Each round leaves the busy page for a slow one: read directly in even rounds, applied in odd ones.
        const int rounds = 20;
        for (int round = 0; round < rounds; ++round) {
            m_site->setDelay(0);
            // Loaded with the driver's own wait (the session check's): the page has no password input.
            QCOMPARE(checkAndWait(driver, m_site->baseUrl().toString() + "/busy.html?r=" + QString::number(round)),
                WebBrowserClick::SessionCheck::LoggedIn);
            // Its first busy slice has begun.
            EventWait::sleep(100);
            m_site->setDelay(800);
            const QString next = m_site->productUrl(newId) + "?r=" + QString::number(round);
            if (round % 2 == 0) {
                browser->navigate(next);
                QElapsedTimer clock;
                clock.start();
                while (browser->readyState() != BrowserControl::kComplete && clock.elapsed() < 30000)
                    EventWait::sleep(20);
                QCOMPARE(browser->readyState(), BrowserControl::kComplete);
                QCOMPARE(textOfClass(*browser, "btn-buy"), QStringLiteral("我要抢购"));
            } else {
                QString caption;
                QVERIFY(clickAndWait(driver, next, caption));
                QCOMPARE(caption, QStringLiteral("我要抢购"));
            }
        }
        m_site->setDelay(0);
        QTRY_COMPARE_WITH_TIMEOUT(m_site->clickCount(newId, QStringLiteral("demo")), rounds / 2, 20000);
        QCOMPARE(m_site->clickCount(oldId, QStringLiteral("demo")), 0);
    }

    // Retired while an operation is under way: the login ends without a signal, the apply at once
    // with a cancelled outcome, the check as unreachable; the driver goes afterwards.
    void retiredDuringAnOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("login") << "login";
        QTest::newRow("apply, in the wait after the click") << "apply";
        QTest::newRow("session check") << "check";
    }

    void retiredDuringAnOperation()
    {
        QFETCH(QString, operation);
        m_site->setPage("/slow/login", DemoCatalog::loginPage(QString()));
        m_site->setAnswerDelay("/slow/login", 3000);
        m_site->setAnswerDelay("/slow/home", 3000);
        G_WAIT_SEC = 5;
        QPointer<WebBrowserClick> driver = new WebBrowserClick;
        driver->setLoginUrl(m_site->baseUrl().toString() + "/slow/login");
        QSignalSpy success(driver.data(), &WebBrowserClick::sigLoginSucess);
        QSignalSpy failure(driver.data(), &WebBrowserClick::sigLoginFail);
        QSignalSpy applied(driver.data(), &WebBrowserClick::applyFinished);
        QSignalSpy checked(driver.data(), &WebBrowserClick::sessionChecked);
        if (operation == QLatin1String("login")) {
            driver->login(QStringLiteral("demo"), QStringLiteral("demo123"));
            QTRY_VERIFY(LogCapture::lines().contains("waitfinish_second_xx 2"));
        } else if (operation == QLatin1String("apply")) {
            QVERIFY(driver->clickApplyButton(m_site->baseUrl().toString() + "/buy/padded"));
            QTRY_VERIFY_WITH_TIMEOUT(!LogCapture::lines().filter("startClick_").isEmpty(), 30000);
        } else {
            driver->checkSession(m_site->baseUrl().toString() + "/slow/home");
            QTRY_VERIFY(LogCapture::lines().contains("waitfinish_second_xx 2"));
        }
        driver->retire();
        QVERIFY(!driver->clickApplyButton(m_site->productUrl(1)));
        QTRY_VERIFY_WITH_TIMEOUT(!driver, 10000);
        G_WAIT_SEC = 0;
        QCOMPARE(success.count() + failure.count(), 0);
        if (operation == QLatin1String("apply")) {
            QCOMPARE(applied.count(), 1);
            const ApplyOutcome outcome = applied.first().first().value<ApplyOutcome>();
            QVERIFY(outcome.cancelled);
            QVERIFY(outcome.clicked);
            QVERIFY(outcome.openFailure.isEmpty());
            // Ended at once, not after its five seconds.
            QVERIFY(LogCapture::lines().count("cccccccccc") < 5);
        } else {
            QCOMPARE(applied.count(), 0);
        }
        QCOMPARE(checked.count(), operation == QLatin1String("check") ? 1 : 0);
        if (!checked.isEmpty())
            QCOMPARE(checked.first().first().value<WebBrowserClick::SessionCheck>(),
                WebBrowserClick::SessionCheck::Unreachable);
        m_site->clearAnswerRules();
    }

    void withoutEngineEverythingFails()
    {
        const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        WebBrowserClick driver;
        if (saved.isEmpty())
            qunsetenv("QTWEBENGINEPROCESS_PATH");
        else
            qputenv("QTWEBENGINEPROCESS_PATH", saved);
        QVERIFY(!driver.browserControl());
        driver.showBrowserMaximized();
        QSignalSpy failure(&driver, &WebBrowserClick::sigLoginFail);
        driver.setLoginUrl(m_site->loginUrl());
        driver.login(QStringLiteral("demo"), QStringLiteral("demo123"));
        QCOMPARE(failure.count(), 0);
        QTRY_COMPARE(failure.count(), 1);
        const ApplyOutcome outcome = applyAndWait(driver, m_site->productUrl(1));
        QVERIFY(!outcome.clicked);
        QCOMPARE(outcome.openFailure, QStringLiteral("没有可用的浏览器"));
        QCOMPARE(checkAndWait(driver, m_site->baseUrl().toString() + "/"), WebBrowserClick::SessionCheck::Unreachable);
        QVERIFY(LogCapture::lines().contains("webBrowser_NULL,SOQUIT"));
    }

    void destroyAllDeletesLiveDrivers()
    {
        // QPointer turns null when its object is deleted, so the checks after destroyAll() can
        // look at the drivers without touching freed memory. The test does not delete them itself,
        // since destroyAll() does.
        QPointer<WebBrowserClick> first = new WebBrowserClick;
        QPointer<WebBrowserClick> second = new WebBrowserClick;
        // Watched separately, because the browser's window has to go together with its driver.
        QPointer<QWidget> window = second->browserControl()->window();
        WebBrowserClick::destroyAll();
        QVERIFY(!first);
        QVERIFY(!second);
        QVERIFY(!window);
        // One line per deleted driver. The log was cleared before this test, so drivers of earlier
        // tests do not count.
        QCOMPARE(LogCapture::lines().count("xigou~WebBrowserClick"), 2);
    }

private:
    // A pointer, so that capturing can start in initTestCase() and not when the test object is
    // built. Members are destroyed in reverse order, so the site goes first and the capture is
    // still there while it shuts down.
    std::unique_ptr<LogCapture> m_log;
    DemoSiteFixture m_site;
};

KORVEL_WEB_TEST_MAIN(TestWebBrowserClick)
#include "test_web_browser_click.moc"
