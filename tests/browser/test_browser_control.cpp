#include "browser/BrowserTestSupport.h"
#include "browser/BrowserControl.h"
#include "browser/PageScripts.h"
#include "support/DemoSiteFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

namespace {

// Each element under test has a class of its own, which serves as its lookup key and shows its
// place in the order. The types are deliberately mixed: one missing, two in capitals, one unknown
// to HTML.
const QByteArray kOrderPage = R"HTML(<!DOCTYPE html><html><head><title>order</title></head><body>
<div class="first">A</div>
<form action="/got" method="get">
<input class="no-type" name="plain">
<input class="password" type="PASSWORD" name="Pw">
<input class="hidden" type="hidden" name="h" value="1">
<input class="checkbox" type="checkbox" name="c">
<input class="submit" type="SUBMIT" value="go">
<input class="reset" type="reset">
<input class="button" type="button" name="b">
<input class="unknown" type="fancy" name="u">
<button class="button-tag" type="submit">B</button>
<textarea class="textarea" name="t"></textarea>
</form>
<span class="last">C</span>
</body></html>)HTML";

// The copy button writes the field's value as a JSON string, so quotes, backslashes and line
// separators can be compared exactly. It also writes the type of window.__korvel as the page's own
// scripts see it.
const QByteArray kValuePage = R"HTML(<!DOCTYPE html><html><body>
<input class="field" type="text" name="f">
<input class="copy" type="button" value="copy"
  onclick="document.querySelector('.out').textContent = JSON.stringify(document.querySelector('.field').value);
           document.querySelector('.seen').textContent = typeof window.__korvel;">
<div class="out"></div>
<div class="seen"></div>
</body></html>)HTML";

const QByteArray kCounterPage = R"HTML(<!DOCTYPE html><html><body>
<input class="field" type="text" name="f" value="start">
<input class="hit" type="button" value="+1"
  onclick="var n = document.querySelector('.n'); n.textContent = String(Number(n.textContent) + 1);">
<div class="n">0</div>
</body></html>)HTML";

// Dialogs are asked for at four moments: while parsing, on load, on a click and on leaving. The
// two script errors come on top, and the "after" element shows whether parsing went on past the
// failing script.
const QByteArray kDialogPage = R"HTML(<!DOCTYPE html><html><body onload="alert('loaded'); throw new Error('onload');">
<div class="confirm"></div><div class="prompt"></div>
<script>
alert('hello');
document.querySelector('.confirm').textContent = String(confirm('sure?'));
document.querySelector('.prompt').textContent = String(prompt('name?', 'default'));
window.onbeforeunload = function (e) { e.preventDefault(); return 'stay'; };
undefinedFunction();
</script>
<div class="after">after</div>
<input class="ask" type="button" onclick="alert('clicked'); confirm('again?');">
</body></html>)HTML";

const QByteArray kRemovePage = R"HTML(<!DOCTYPE html><html><body>
<div class="victim">victim</div>
<input class="remover" type="button" onclick="document.querySelector('.victim').remove();">
</body></html>)HTML";

const QByteArray kPendingPage = R"HTML(<!DOCTYPE html><html><body>
<div class="text">waiting for the picture</div>
<img src="/silent?ms=60000">
</body></html>)HTML";

// Writes, while it is still loading, a console line in the form of the program's own load report
// (with a token of its own), and keeps loading for a while after.
const QByteArray kForgedReportPage = R"HTML(<!DOCTYPE html><html><body>
<script>console.log('korvel-load-ended 0123456789abcdef0123456789abcdef ' + location.href);</script>
<a class="btn-buy" onclick="document.querySelector('.log').textContent += document.readyState;">我要抢购</a>
<div class="log"></div>
<img src="/silent?ms=1500">
</body></html>)HTML";

} // namespace

class TestBrowserControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isRunning());
        QVERIFY(BrowserControl::engineAvailable());
        m_site->setPage(QStringLiteral("/order.html"), kOrderPage);
        m_site->setPage(QStringLiteral("/value.html"), kValuePage);
        m_site->setPage(QStringLiteral("/counter.html"), kCounterPage);
        m_site->setPage(QStringLiteral("/dialogs.html"), kDialogPage);
        m_site->setPage(QStringLiteral("/remove.html"), kRemovePage);
        m_site->setPage(QStringLiteral("/pending.html"), kPendingPage);
        m_site->setPage(QStringLiteral("/forged.html"), kForgedReportPage);
        m_browser = new BrowserControl(this);
    }

    void engineAvailabilityFollowsTheHelperProgram()
    {
        const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        QString reason;
        const bool available = BrowserControl::engineAvailable(&reason);
        // The variable is put back before the first check, because a failing QVERIFY returns at
        // once and would leave the wrong path set for the tests that follow.
        if (saved.isEmpty())
            qunsetenv("QTWEBENGINEPROCESS_PATH");
        else
            qputenv("QTWEBENGINEPROCESS_PATH", saved);
        QVERIFY(!available);
        QVERIFY(reason.contains(QLatin1String("/nonexistent/QtWebEngineProcess")));
        // Asked again with the old setting: the earlier refusal must not stick.
        QVERIFY(BrowserControl::engineAvailable());
    }

    void elementsComeInDocumentOrder()
    {
        QVERIFY(loadPage(*m_browser, url("/order.html")));
        QList<WebElement> elements;
        QVERIFY(m_browser->readAllElements(&elements));
        QStringList classes;
        // Elements without a class, such as the form, are left out of the comparison, so only the
        // order of the marked ones is checked.
        for (const WebElement& element : elements) {
            if (!element.className.isEmpty())
                classes << element.className;
        }
        QCOMPARE(classes, QStringList({"first", "no-type", "password", "hidden", "checkbox", "submit", "reset",
                                       "button", "unknown", "button-tag", "textarea", "last"}));
        // The index is the element's position in the whole scan, classless elements included, so
        // it equals the place in this list and not the place in `classes`.
        QCOMPARE(elements.first().index, 0);
        QCOMPARE(elements.at(3).index, 3);
    }

    // The rules in this table: the type is matched without regard to case but reported as written,
    // a missing type is reported as "text", and an unknown one counts as text input. Tags other
    // than input are neither kind, and their name and type stay empty even where the page sets
    // them: the textarea has name "t" and the button type "submit".
    void inputViews_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("textInput");
        QTest::addColumn<bool>("buttonInput");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("no type is text") << "no-type" << true << false << "plain" << "text";
        QTest::newRow("type as written") << "password" << true << false << "Pw" << "PASSWORD";
        QTest::newRow("hidden") << "hidden" << true << false << "h" << "hidden";
        QTest::newRow("checkbox: neither") << "checkbox" << false << false << "c" << "checkbox";
        QTest::newRow("SUBMIT is a button") << "submit" << false << true << "" << "SUBMIT";
        QTest::newRow("reset") << "reset" << false << true << "" << "reset";
        QTest::newRow("button") << "button" << false << true << "b" << "button";
        QTest::newRow("unknown type is text") << "unknown" << true << false << "u" << "fancy";
        QTest::newRow("button tag: neither") << "button-tag" << false << false << "" << "";
        QTest::newRow("textarea: neither") << "textarea" << false << false << "" << "";
    }

    void inputViews()
    {
        QFETCH(QString, className);
        QVERIFY(loadPage(*m_browser, url("/order.html")));
        QList<WebElement> elements;
        QVERIFY(m_browser->readAllElements(&elements));
        const WebElement element = elementWithClass(elements, className);
        // elementWithClass returns a default WebElement when nothing matches. Without this check a
        // missing element would look like one that is neither kind of input.
        QVERIFY(element.index >= 0);
        QTEST(element.isTextInput, "textInput");
        QTEST(element.isButtonInput, "buttonInput");
        QTEST(element.name, "name");
        QTEST(element.type, "type");
    }

    // Each value would be changed, or would end the string or script early, if it were pasted into
    // script text without proper escaping. The "function call" row would even send the page to
    // /got, and the last row holds a character that takes two UTF-16 units.
    void valuesGoInUnchanged_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QStringLiteral("a'b\"c");
        QTest::newRow("script end") << QStringLiteral("</script><script>alert(1)</script>");
        QTest::newRow("escapes") << QStringLiteral("back\\slash\\u0041${x}`+'");
        QTest::newRow("separators") << QStringLiteral("x\u2028y\u2029z");
        QTest::newRow("function call") << QStringLiteral("'));window.location='/got';(('");
        QTest::newRow("chinese") << QStringLiteral("试用密码😀");
    }

    void valuesGoInUnchanged()
    {
        QFETCH(QString, value);
        QVERIFY(loadPage(*m_browser, url("/value.html")));
        QList<WebElement> elements;
        QVERIFY(m_browser->readAllElements(&elements));
        QVERIFY(m_browser->setElementValue(elementWithClass(elements, "field"), value));
        QVERIFY(m_browser->clickElement(elementWithClass(elements, "copy")));
        const QString json = textOfClass(*m_browser, "out");
        // The page shows a bare JSON string, and the brackets turn it into an array that
        // QJsonDocument can read: a'b"c is shown as "a'b\"c" and parsed as ["a'b\"c"]. Text that
        // is not valid JSON gives an empty array, so the size check fails before the value is
        // read.
        const QJsonArray parsed = QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + "]").array();
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(parsed.at(0).toString(), value);
        // The page's own scripts never see what the program keeps in its world.
        QCOMPARE(textOfClass(*m_browser, "seen"), QStringLiteral("undefined"));
    }

    void handlesDoNotReachALaterDocument()
    {
        QVERIFY(loadPage(*m_browser, url("/counter.html")));
        QList<WebElement> old;
        QVERIFY(m_browser->readAllElements(&old));
        // The click has to work here first; otherwise the refusals after the reload would prove
        // nothing about the handles' age.
        QVERIFY(m_browser->clickElement(elementWithClass(old, "hit")));
        QCOMPARE(textOfClass(*m_browser, "n"), QStringLiteral("1"));

        // The same address loaded again is a new document with the same elements at the same places.
        QVERIFY(loadPage(*m_browser, url("/counter.html")));
        QVERIFY(!m_browser->clickElement(elementWithClass(old, "hit")));
        QVERIFY(!m_browser->setElementValue(elementWithClass(old, "field"), "changed"));
        QString text;
        QVERIFY(!m_browser->elementText(elementWithClass(old, "n"), &text));

        QList<WebElement> fresh;
        QVERIFY(m_browser->readAllElements(&fresh));
        // Still 0 in the new document: the refused click was not merely reported as failed, it
        // also left the page alone.
        QCOMPARE(textOfClass(*m_browser, "n"), QStringLiteral("0"));
        QVERIFY(m_browser->clickElement(elementWithClass(fresh, "hit")));
        QCOMPARE(textOfClass(*m_browser, "n"), QStringLiteral("1"));
    }

    void removedElementsAreNoOps()
    {
        QVERIFY(loadPage(*m_browser, url("/remove.html")));
        QList<WebElement> elements;
        QVERIFY(m_browser->readAllElements(&elements));
        const WebElement victim = elementWithClass(elements, "victim");
        QString text;
        QVERIFY(m_browser->elementText(victim, &text));
        QCOMPARE(text, QStringLiteral("victim"));
        QVERIFY(m_browser->clickElement(elementWithClass(elements, "remover")));
        // The handle was good a moment ago and the document is still the same, so the failure
        // comes from the element's removal alone.
        QVERIFY(!m_browser->elementText(victim, &text));
        QVERIFY(!m_browser->clickElement(victim));
    }

    void pagesRaiseNoDialogs()
    {
        QVERIFY(loadPage(*m_browser, url("/dialogs.html")));
        // The page gets the answers of a cancelled dialog: false from confirm and null from
        // prompt, although the prompt offers a default.
        QCOMPARE(textOfClass(*m_browser, "confirm"), QStringLiteral("false"));
        QCOMPARE(textOfClass(*m_browser, "prompt"), QStringLiteral("null"));
        QCOMPARE(textOfClass(*m_browser, "after"), QStringLiteral("after"));
        QList<WebElement> elements;
        QVERIFY(m_browser->readAllElements(&elements));
        QVERIFY(m_browser->clickElement(elementWithClass(elements, "ask")));
        // A page that asks to stay is left all the same.
        QVERIFY(loadPage(*m_browser, m_site->productUrl(1)));
        // m_browser is the only control alive at this point, so a dialog window left open would
        // raise the count above one.
        QCOMPARE(QApplication::topLevelWidgets().size(), 1);
    }

    void readyStateBelongsToTheNewestNavigation()
    {
        QVERIFY(loadPage(*m_browser, m_site->productUrl(1)));
        m_browser->navigate(url("/silent?ms=1500"));
        // The product page is complete, but it is not the page asked for.
        QVERIFY(m_browser->readyState() != BrowserControl::kComplete);
        // 600 ms is well inside the 1,500 ms the site waits before answering, so the old page's
        // completeness must still not show through.
        EventWait::sleep(600);
        QVERIFY(m_browser->readyState() != BrowserControl::kComplete);
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->readyState(), BrowserControl::kComplete, 10000);
        QCOMPARE(textOfClass(*m_browser, "message"), QStringLiteral("沉默之后的页面"));

        // A navigation replaced by a newer one never comes back.
        m_browser->navigate(url("/silent?ms=1000"));
        // Gives the first navigation time to get under way, so that a running one is replaced and
        // not one that never began.
        EventWait::sleep(100);
        QVERIFY(loadPage(*m_browser, m_site->productUrl(2)));
        // Waits past the 1,000 ms after which the replaced page would have been answered. The buy
        // button found below shows that the product page is still the one in the control.
        EventWait::sleep(1500);
        QCOMPARE(m_browser->readyState(), BrowserControl::kComplete);
        QList<WebElement> elements;
        QVERIFY(m_browser->readAllElements(&elements));
        QVERIFY(elementWithClass(elements, "btn-buy").index >= 0);
    }

    void pendingSubResourceKeepsThePageIncomplete()
    {
        m_browser->navigate(url("/pending.html"));
        // The picture is held back for 60 s, so the page cannot have finished by now.
        EventWait::sleep(1500);
        QVERIFY(m_browser->readyState() != BrowserControl::kComplete);
        // Its elements are there, all the same.
        QCOMPARE(textOfClass(*m_browser, "text"), QStringLiteral("waiting for the picture"));
        // A page that is still loading can be left, and the next one becomes complete without
        // waiting for the old picture.
        QVERIFY(loadPage(*m_browser, m_site->productUrl(3)));
    }

    void pageWritingOurLoadLineIsNotReady()
    {
        // The fixture's line is one the control reads as a report.
        QString token;
        QString address;
        // Guards the test itself: if the format of the report changed, the line in
        // kForgedReportPage would be ignored and the steps below would no longer exercise it.
        QVERIFY(PageScripts::readLoadReport(
            QStringLiteral("korvel-load-ended 0123456789abcdef0123456789abcdef http://x/"), &token, &address));

        QVERIFY(loadPage(*m_browser, m_site->productUrl(1)));
        m_browser->navigate(url("/forged.html"));
        // The page's own line is enough to set documentReported while the picture keeps the page
        // loading for about 1,500 ms. The click below has to fall within that time.
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->documentReported(), 10000);
        // The click's script finds another token on the document: nothing is done in it.
        bool found = true;
        // Both flags start as true, so finding them false afterwards proves that the call wrote
        // them.
        bool clicked = true;
        QString text;
        QCOMPARE(m_browser->clickFirstWithClass(QStringLiteral("btn-buy"), &found, &text, &clicked),
            BrowserControl::CallResult::NotConfirmed);
        QVERIFY(!found);
        QVERIFY(!clicked);
        // The unconfirmed report is withdrawn as well, so the control goes back to waiting for the
        // real end of the load.
        QVERIFY(!m_browser->documentReported());
        QVERIFY(m_browser->readyState() != BrowserControl::kComplete);
        // An empty text means the log element was found and nothing was written to it; textOfClass
        // returns "<no element>" for a missing one.
        QCOMPARE(textOfClass(*m_browser, "log"), QString());

        // Its real end is confirmed as always, and the click lands then.
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->readyState(), BrowserControl::kComplete, 10000);
        QCOMPARE(m_browser->clickFirstWithClass(QStringLiteral("btn-buy"), &found, &text, &clicked),
            BrowserControl::CallResult::Done);
        QVERIFY(found);
        QVERIFY(clicked);
        QCOMPARE(text, QStringLiteral("我要抢购"));
        // Each click appends the document's readyState to the log. Exactly "complete" therefore
        // means one click after loading; an earlier one that got through would leave something
        // like "interactivecomplete".
        QCOMPARE(textOfClass(*m_browser, "log"), QStringLiteral("complete"));
    }

    void failedLoadIsCompleteWithoutDocument_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/");
        QTest::newRow("empty") << QString();
    }

    void failedLoadIsCompleteWithoutDocument()
    {
        QFETCH(QString, address);
        // A real page is loaded first, so that elements left over from it would be noticed after
        // the failed load.
        QVERIFY(loadPage(*m_browser, m_site->productUrl(1)));
        // loadPage succeeds here too: complete says that the navigation has ended, not that there
        // is a document. Callers learn of the missing document from readAllElements.
        QVERIFY(loadPage(*m_browser, address));
        QList<WebElement> elements;
        QVERIFY(!m_browser->readAllElements(&elements));
        QVERIFY(elements.isEmpty());
    }

    void eachControlHasItsOwnCookies()
    {
        BrowserControl first;
        BrowserControl second;
        QVERIFY(loadPage(first, m_site->loginUrl()));
        QList<WebElement> elements;
        QVERIFY(first.readAllElements(&elements));
        for (const WebElement& element : elements) {
            if (element.name == QLatin1String("name"))
                QVERIFY(first.setElementValue(element, "demo"));
            if (element.name == QLatin1String("pass"))
                QVERIFY(first.setElementValue(element, "demo123"));
        }
        // Comes before the submitting click because the login page is itself complete: the wait
        // below could otherwise be satisfied by the old page before the new one starts.
        first.expectNavigation();
        for (const WebElement& element : elements) {
            if (element.type == QLatin1String("submit"))
                QVERIFY(first.clickElement(element));
        }
        QTRY_COMPARE_WITH_TIMEOUT(first.readyState(), BrowserControl::kComplete, 10000);
        QCOMPARE(textOfClass(first, "message"), QStringLiteral("欢迎, demo"));

        // Neither control may share the login: `second` has loaded nothing until now, while
        // m_browser was in use before the login took place.
        QVERIFY(loadPage(second, m_site->baseUrl().toString() + "/"));
        QCOMPARE(textOfClass(second, "message"), QStringLiteral("欢迎光临试用网，请先登录。"));
        QVERIFY(loadPage(*m_browser, m_site->baseUrl().toString() + "/"));
        QCOMPARE(textOfClass(*m_browser, "message"), QStringLiteral("欢迎光临试用网，请先登录。"));
    }

    // The user's close hides the window: the browser stays usable, the loads that follow leave the
    // window closed (and fetch as for a window nobody sees), until it is shown again.
    void windowRefusesToClose()
    {
        QVERIFY(loadPage(*m_browser, m_site->productUrl(1)));
        m_browser->showMaximized();
        QWidget* window = m_browser->window();
        QTRY_VERIFY(window->isVisible());
        QVERIFY(!m_browser->closedByUser());
        QVERIFY(!window->close());
        QVERIFY(m_browser->window());
        QVERIFY(!window->isVisible());
        QVERIFY(m_browser->closedByUser());
        for (int id : {1, 2}) {
            m_browser->navigate(m_site->productUrl(id), BrowserControl::Fetch::PageOnly);
            QTRY_COMPARE_WITH_TIMEOUT(m_browser->readyState(), BrowserControl::kComplete, 10000);
            QVERIFY(!window->isVisible());
            QVERIFY(m_browser->refusesPictures());
        }
        m_browser->showMaximized();
        QVERIFY(window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QVERIFY(!m_browser->closedByUser());
    }

private:
    // The base address ends without a slash, so `path` has to begin with one.
    QString url(const char* path) { return m_site->baseUrl().toString() + QLatin1String(path); }

    DemoSiteFixture m_site;
    // Owned through its QObject parent, this test object, so no test may delete it. Members go
    // before QObject children, which means the control outlives m_site at the end.
    BrowserControl* m_browser = nullptr;
};

// The generated main keeps the test object in an inner block, so the control is gone before
// WebBrowserClick::destroyAll() runs and before QApplication ends.
KORVEL_WEB_TEST_MAIN(TestBrowserControl)
#include "test_browser_control.moc"
