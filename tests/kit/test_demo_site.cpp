/*
 * Runs the demo site and questions it over real HTTP, comparing its pages with the catalog behind
 * them and with what the list cutting rules extract. Most requests go through one blocking helper
 * that returns status, headers and body as plain values. The tests share a single running site, so
 * accounts, sessions, captions, click counts and answer rules outlive the test that set them
 * unless it clears them. Tests that need another catalog size, a port of their own or the command
 * line start a second site or the standalone program.
 */
#include "kit/ListCutRules.h"
#include "support/DemoSiteFixture.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using ListCutRules::Fields;

namespace {

// What is left of a reply after its network objects are gone. A status of 0 means that no HTTP
// answer arrived, which the tests for resets, refused connections and a stopped site rely on.
struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray location;
    QByteArray setCookie;
    QByteArray contentLength;
    QByteArray retryAfter;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString text() const { return QString::fromUtf8(body); }
};

// Plain requests without redirects or a cookie jar, so every header can be looked at.
Answer send(const QString& url, const QByteArray& postBody = QByteArray(), const QByteArray& cookie = QByteArray())
{
    // A manager for each call starts with an empty cookie jar and no open connections, so nothing
    // carries over from one request to the next. It also owns the reply, which is why the values
    // are copied out before returning.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // Keeps a 302 visible to the caller with its Location and Set-Cookie headers; following it
    // would show only the last page.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply* reply;
    // Null, not empty, decides the method: a body that is empty but not null is still posted,
    // which is how the admin switches are sent without any form data.
    if (postBody.isNull()) {
        reply = manager.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = manager.post(request, postBody);
    }
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waiting for a signal that has already been sent would use up the full ten seconds.
    if (!reply->isFinished())
        finished.wait(10000);
    Answer answer;
    // Without a response line the attribute is an invalid variant, which converts to 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.location = reply->rawHeader("Location");
    answer.setCookie = reply->rawHeader("Set-Cookie");
    answer.contentLength = reply->rawHeader("Content-Length");
    answer.retryAfter = reply->rawHeader("Retry-After");
    answer.error = reply->error();
    return answer;
}

// Reads the product number from the end of a link: "/item/42.html" gives 42. The pattern is tied
// to the end, so a link with a query after it gives 0, as does one of another shape.
int idOf(const QString& link)
{
    static const QRegularExpression item(QStringLiteral("/item/(\\d+)\\.html$"));
    const QRegularExpressionMatch match = item.match(link);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The catalog value that a list sorted this way must follow. The names are those of the site's
// "way" parameter; whatever is not one of the first three, here "num", falls through to the
// remaining count.
int sortKey(const DemoProduct& p, const QString& way)
{
    if (way == "time")
        return p.days;
    if (way == "hits")
        return p.hits;
    if (way == "price")
        return p.orderPriceCents;
    return p.remaining;
}

// One block as the site writes it: the shape the list cutting rules expect.
const char* const kBlock =
    "<li class=\"goods-item\">\n"
    "  <div class=\"goodsShow-tit\"><span class=\"shop\">小雨家</span></div>\n"
    "  <div class=\"goodsShow-cont-pic\"><a href=\"http://127.0.0.1:8080/item/42.html\" title=\"新款保温杯 142号\">"
    "<img class=\"img\" src=\"http://127.0.0.1:8080/img/42.png\" alt=\"新款保温杯 142号\" width=\"200\" height=\"150\"></a></div>\n"
    "  <div class=\"goodsShow-info\">\n"
    "    <p class=\"name\">新款保温杯 142号</p>\n"
    "    <p class=\"price\">下单价：<em>¥12.00</em> 抢购价：<em>¥0.00</em></p>\n"
    "    <p class=\"count\"><span class=\"num\">剩余：<em>86</em>份</span> <span class=\"hits\">人气：<em>321</em></span> "
    "<span class=\"days\">活动<em>7</em>天</span></p>\n"
    "    <div class=\"goodsShow-btn\"><span>查看此商品</span> <a class=\"btn\" href=\"http://127.0.0.1:8080/item/42.html\">%1</a></div>\n"
    "  </div>\n"
    "</li>\n";

} // namespace

// The demo site: its pages must follow the site's markers exactly, and its records must be right.
class TestDemoSite : public QObject
{
    Q_OBJECT

private:
    // A dot reaches the fixture itself, as in isRunning and resetRecords, while the arrow reaches
    // the site it holds.
    DemoSiteFixture m_site;

    // The path has to bring its leading slash, since the two parts are simply joined.
    QString url(const QString& path) { return m_site->baseUrl().toString() + path; }

    // Logs in over HTTP and returns the session cookie as a later request sends it. Both values
    // are percent-encoded: in "p&ss=1" a bare ampersand would end the password field after "p".
    QByteArray loginCookie(const QString& name, const QString& password)
    {
        const Answer answer = send(url("/login"), ("name=" + QUrl::toPercentEncoding(name) + "&pass="
                                                   + QUrl::toPercentEncoding(password)));
        // Keeps the "sid=..." pair and drops attributes such as HttpOnly, which a client does not
        // send back. After a refused login there is no header; splitting an empty array still
        // yields one empty element, so first() has something to return.
        return answer.setCookie.split(';').first();
    }

    // Checks every cut product against the catalog; returns their ids in page order.
    QList<int> checkPage(const QString& path, bool waitingMode)
    {
        // An empty result means either that a product differed or that nothing was cut, so callers
        // must check for emptiness before they look at the ids.
        const QString page = send(url(path)).text();
        const QList<Fields> cut = ListCutRules::cutPage(page, waitingMode);
        QList<int> ids;
        for (const Fields& f : cut) {
            const int id = idOf(f.link);
            const DemoProduct* p = m_site->catalog().product(id);
            if (!p) {
                qWarning() << "no product for" << f.link;
                return {};
            }
            // The cut texts are compared with the catalog's numbers in their page form, for
            // example 86 remaining as "86份" and 1200 cents as "12.00". The state is left out in
            // waiting mode; listPagesFollowTheRules checks it in the catalog instead.
            const bool same = f.link == m_site->productUrl(id) && f.title == p->title
                && f.orderPrice == DemoCatalog::priceText(p->orderPriceCents)
                && f.grabPrice == DemoCatalog::priceText(p->grabPriceCents)
                && f.remaining == QString::number(p->remaining) + "份" && f.image == m_site->imageUrl(id)
                && (waitingMode || f.state == p->listState);
            if (!same) {
                qWarning() << "fields differ for" << id << f.title << f.orderPrice << f.remaining << f.state;
                return {};
            }
            ids << id;
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        // A failure here ends the run before the other tests, which would otherwise fail one by
        // one for want of a site.
        QVERIFY(m_site.isRunning());
    }

    void blockFixtureCutsIntoFields_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("waitingMode");
        QTest::addColumn<bool>("kept");
        // The mode decides which states survive. The normal mode keeps products to grab or coming
        // soon and drops ended and waiting ones; the waiting mode keeps the waiting ones and drops
        // a product to grab.
        QTest::newRow("grab") << "我要抢购" << false << true;
        QTest::newRow("coming") << "即将上线" << false << true;
        QTest::newRow("ended") << "活动结束" << false << false;
        QTest::newRow("waiting, normal mode") << "待追加" << false << false;
        QTest::newRow("waiting, waiting mode") << "待追加" << true << true;
        QTest::newRow("grab, waiting mode") << "我要抢购" << true << false;
    }

    void blockFixtureCutsIntoFields()
    {
        QFETCH(QString, state);
        QFETCH(bool, waitingMode);
        QFETCH(bool, kept);
        // The state is the one open place in the block; the rest is literal text.
        const QString block = QString::fromUtf8(kBlock).arg(state);
        // The site writes its blocks in exactly this shape.
        DemoProduct p;
        p.id = 42;
        p.title = "新款保温杯 142号";
        p.shop = "小雨家";
        // 1200 cents must appear as ¥12.00. The grab price is not set here, and the block expects
        // ¥0.00 for it.
        p.orderPriceCents = 1200;
        p.remaining = 86;
        p.hits = 321;
        p.days = 7;
        p.listState = state;
        // Ties the two halves together: the block written by hand equals what the site generates,
        // so the cutting checks below hold for real pages as well.
        QCOMPARE(QString::fromUtf8(DemoCatalog::listBlock("http://127.0.0.1:8080", p)), block);

        const QList<Fields> cut = ListCutRules::cutPage("<ul>" + block + "</ul>", waitingMode);
        // A dropped block leaves an empty list, not an entry with empty fields.
        QCOMPARE(cut.size(), kept ? 1 : 0);
        if (!kept)
            return;
        const Fields& f = cut.first();
        QCOMPARE(f.link, "http://127.0.0.1:8080/item/42.html");
        QCOMPARE(f.state, waitingMode ? "待追加" : state);
        QCOMPARE(f.title, "新款保温杯 142号");
        QCOMPARE(f.orderPrice, "12.00");
        // The unit stays attached to the number, while the prices come without their currency
        // sign.
        QCOMPARE(f.remaining, "86份");
        QCOMPARE(f.grabPrice, "0.00");
        QCOMPARE(f.image, "http://127.0.0.1:8080/img/42.png");
    }

    void listPagesFollowTheRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("waiting");
        // Blocks on the page before the filter, so it can be larger than the number of products
        // cut from it.
        QTest::addColumn<int>("blocks");
        for (int p = 1; p <= 3; ++p)
            QTest::addRow("list p=%d", p) << QString("/list?p=%1").arg(p) << "" << false << 20;
        for (const QString& code : DemoCatalog::categoryCodes().mid(1))
            QTest::addRow("%s p=2", qPrintable(code)) << "/cat/" + code + "?p=2" << code << false << 20;
        QTest::newRow("cat/list") << "/cat/list?p=1" << "" << false << 20;
        QTest::newRow("list waiting p=3") << "/list?type=wait&p=3" << "" << true << 20;
        // A short page: this category has fewer waiting products than the 20 a page can hold.
        QTest::newRow("jjry waiting") << "/cat/jjry?type=wait&p=1" << "jjry" << true << 6;
        QTest::newRow("sorted") << "/list?way=hits&order=desc&p=2" << "" << false << 20;
        // The category list base as configured for the demo run, sorted lists leave "%1" in it.
        QTest::newRow("sorted, category base") << "/cat/%1?way=hits&order=desc&p=2"
                                               << "" << false << 20;
    }

    void listPagesFollowTheRules()
    {
        QFETCH(QString, path);
        QFETCH(QString, category);
        QFETCH(bool, waiting);
        QFETCH(int, blocks);
        const QString page = send(url(path)).text();
        // The marker stands once in each block, so counting it in the raw page counts the blocks
        // whatever their state.
        QCOMPARE(page.count("goodsShow-tit"), blocks);
        // Fetches the page a second time and compares each kept product with the catalog.
        const QList<int> ids = checkPage(path, waiting);
        QVERIFY(!ids.isEmpty());
        for (int id : ids) {
            const DemoProduct* p = m_site->catalog().product(id);
            // Rows with an empty category span the whole catalog, so there is nothing to compare
            // for them.
            QVERIFY(category.isEmpty() || p->category == category);
            QVERIFY(!waiting || p->listState == "待追加");
        }
        // Outside the waiting list some blocks are there for the filter to drop.
        if (!waiting)
            QVERIFY(ids.size() < blocks);
    }

    void pagesAreDistinctAndBounded()
    {
        QSet<int> seen;
        int total = 0;
        for (int p = 1; p <= 3; ++p) {
            const QString page = send(url(QString("/list?p=%1").arg(p))).text();
            // The first piece is the page's head, before any block, and is dropped.
            const QStringList blocks = page.split("goodsShow-tit").mid(1);
            for (const QString& block : blocks) {
                // The first link in a block is the product's, and its title attribute follows
                // directly: the text between href=" and " tit is the bare address.
                seen << idOf(ListCutRules::cut(block, "href=\"", " tit"));
                ++total;
            }
        }
        QCOMPARE(total, 60);
        // Both counts are needed: 60 blocks in total show that the pages are full, 60 different
        // ids that no product is repeated on another page.
        QCOMPARE(seen.size(), 60);
        // A page number out of range, an unknown category and a waiting list that has run out give
        // an ordinary page without blocks, not an error status.
        for (const char* path : {"/list?p=4", "/list?p=0", "/cat/nosuch?p=1", "/cat/clnz?type=wait&p=2"}) {
            const Answer answer = send(url(path));
            QCOMPARE(answer.status, 200);
            QVERIFY2(!answer.text().contains("goodsShow-tit"), path);
        }
    }

    // A large catalogue: spread evenly over the categories, every page of a list served, 20 a page.
    void largeCatalogueListsEveryPage()
    {
        // A second site beside the shared one, with its own catalog and address, so the larger
        // lists do not disturb the other tests.
        DemoSite large(1000);
        QVERIFY(large.start());
        const QString base = large.baseUrl().toString();
        auto idsOn = [&](const QString& path) {
            QList<int> ids;
            const QStringList blocks = send(base + path).text().split("goodsShow-tit").mid(1);
            for (const QString& block : blocks)
                ids << idOf(ListCutRules::cut(block, "href=\"", " tit"));
            return ids;
        };
        QSet<int> seen;
        // 1000 products at 20 a page make 50 full pages; page 51 is then the first empty one.
        for (int p = 1; p <= 50; ++p) {
            const QList<int> ids = idsOn(QString("/list?p=%1").arg(p));
            QCOMPARE(ids.size(), 20);
            seen.unite(QSet<int>(ids.cbegin(), ids.cend()));
        }
        // No id was seen twice, and none was left out.
        QCOMPARE(seen.size(), 1000);
        QVERIFY(idsOn("/list?p=51").isEmpty());
        // The whole list interleaves the categories as in the default catalogue: the first of each first.
        QCOMPARE(idsOn("/list?p=1").mid(0, 10), (QList<int> {1, 101, 201, 301, 401, 501, 601, 701, 801, 901}));
        // Ten categories share 1000 products, 100 each, which fill five pages. The sixth is
        // requested as well, so a category with more products than its share would push the size
        // above 100.
        QList<int> category;
        for (int p = 1; p <= 6; ++p)
            category += idsOn(QString("/cat/mrhf?p=%1").arg(p));
        QCOMPARE(category.size(), 100);
        for (int id : category)
            QCOMPARE(large.catalog().product(id)->category, QString("mrhf"));
        large.stop();

        // Uneven: 1,005 products, the first five categories get one more.
        const DemoCatalog uneven(1005);
        // 1005 over ten categories is 100 each with 5 left over, so "clnz" among the first five
        // has 101 and "zhsp" after them 100. The catalog is asked directly; no server is needed
        // for it.
        QCOMPARE(uneven.products().size(), 1005);
        QCOMPARE(uneven.list("clnz", {}, {}, false).size(), 101);
        QCOMPARE(uneven.list("zhsp", {}, {}, false).size(), 100);
    }

    void executableServesALargeCatalogue()
    {
        QProcess process;
        // KORVEL_BIN_DIR must name the folder with the built programs. The first line the program
        // prints is its base address, and the test has no other way to learn the port.
        process.start(qEnvironmentVariable("KORVEL_BIN_DIR") + "/korvel-demo-site", {"--products", "1000"});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY(process.canReadLine());
        const QString base = QString::fromUtf8(process.readLine()).trimmed();
        // Page 50 and product 1000 are the last ones, so both exist only if the option took
        // effect.
        QVERIFY(send(base + "/list?p=50").text().contains("goodsShow-tit"));
        QVERIFY(send(base + "/item/1000.html").text().contains("detail-target"));
        process.kill();
        process.waitForFinished();

        // Zero and a word that is no number are both refused with exit code 2 instead of falling
        // back to a default size.
        for (const char* count : {"0", "many"}) {
            QProcess invalid;
            invalid.start(qEnvironmentVariable("KORVEL_BIN_DIR") + "/korvel-demo-site", {"--products", count});
            QVERIFY(invalid.waitForFinished(30000));
            QCOMPARE(invalid.exitCode(), 2);
        }
    }

    void sortOrders_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("order");
        // Four ways in two orders make eight rows.
        for (const char* way : {"time", "hits", "price", "num"}) {
            for (const char* order : {"asc", "desc"})
                QTest::addRow("%s %s", way, order) << way << order;
        }
    }

    void sortOrders()
    {
        QFETCH(QString, way);
        QFETCH(QString, order);
        QList<int> keys;
        for (int p = 1; p <= 3; ++p) {
            // The first arg call fills %1 and %2 together, the second puts the page number into
            // %3.
            const QString page = send(url(QString("/list?way=%1&order=%2&p=%3").arg(way, order).arg(p))).text();
            for (const QString& block : page.split("goodsShow-tit").mid(1))
                keys << sortKey(*m_site->catalog().product(idOf(ListCutRules::cut(block, "href=\"", " tit"))), way);
        }
        QCOMPARE(keys.size(), 60);
        // The keys are compared, not the ids, so products with equal values may stand in either
        // order. Going through three pages shows that the site sorts the whole list and not each
        // page by itself.
        QList<int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        if (order == "desc")
            std::reverse(sorted.begin(), sorted.end());
        QCOMPARE(keys, sorted);
    }

    void login()
    {
        const Answer form = send(m_site->loginUrl());
        // These tags are compared to the letter, because a client that looks for the fields by
        // their markup depends on the attribute order too.
        QVERIFY(form.text().contains("<input type=\"text\" name=\"name\">"));
        QVERIFY(form.text().contains("<input type=\"password\" name=\"pass\">"));
        QVERIFY(form.text().contains("<input type=\"submit\" value=\"登录\">"));
        QVERIFY(form.text().contains("<form method=\"post\" action=\"/login\">"));

        const Answer wrong = send(m_site->loginUrl(), "name=demo&pass=wrong");
        // A refused login is an ordinary page with the form and a message; what tells it from
        // success is the missing cookie and the absent redirect.
        QCOMPARE(wrong.status, 200);
        QVERIFY(wrong.setCookie.isEmpty());
        QVERIFY(wrong.text().contains("name=\"pass\""));
        QVERIFY(wrong.text().contains("用户名或密码错误"));

        const Answer right = send(m_site->loginUrl(), "name=demo&pass=demo123");
        QCOMPARE(right.status, 302);
        QCOMPARE(right.location, QByteArray("/"));
        QVERIFY(right.setCookie.startsWith("sid="));
        QVERIFY(right.setCookie.contains("HttpOnly"));
        // The login answer is only a redirect, so the greeting has to be fetched with the new
        // cookie.
        const Answer home = send(url("/"), QByteArray(), right.setCookie.split(';').first());
        QVERIFY(home.text().contains("欢迎, demo"));
        QVERIFY(!home.text().contains("name=\"pass\""));

        // An account added while the site runs works at once. The space, ampersand and equals sign
        // in it check that the form data is decoded.
        m_site->addAccount("张 三", "p&ss=1");
        QVERIFY(send(url("/"), QByteArray(), loginCookie("张 三", "p&ss=1")).text().contains("欢迎, 张 三"));
        // One character differs, and it comes after the ampersand: a password cut off there would
        // let this through.
        QVERIFY(loginCookie("张 三", "p&ss=2").isEmpty());
        QVERIFY(loginCookie("", "").isEmpty());
        // A session number the site never gave out leaves the sender a visitor.
        QVERIFY(send(url("/"), QByteArray(), "sid=forged").text().contains("请先登录"));
    }

    // The detail markers as the product-detail cutting reads them, for a visitor without session.
    void productPageMarkers()
    {
        const int id = 8;
        const DemoProduct* p = m_site->catalog().product(id);
        // Sets the button's text first, so the check does not depend on the state this product
        // happens to have in the catalog.
        m_site->setCaption(id, "还有机会");
        QString page = send(m_site->productUrl(id)).text();
        QCOMPARE(ListCutRules::cut(page, "target\" title=\"", "\">"), p->title);
        QCOMPARE(ListCutRules::cut(page, "下单价<em class=\"font-highlight\">", "</em>"),
                 DemoCatalog::priceText(p->orderPriceCents));
        QCOMPARE(ListCutRules::cut(page, "Detail-HXJ-num font-highlight\">", "</span>"),
                 DemoCatalog::priceText(p->grabPriceCents));
        // Drops the page up to this label, so that the image found next is the product's and not
        // an earlier one.
        page = page.mid(page.indexOf("点击查看商品详情"));
        QCOMPARE(ListCutRules::cut(page, "img src=\"", "\" width"), m_site->imageUrl(id));
        // The search starts inside the word onclick. From there the next ">" closes the anchor's
        // tag, and the text up to "<" is the caption.
        const int login = page.indexOf("lick=\"showLogin");
        QVERIFY(login > 0);
        QCOMPARE(ListCutRules::cut(page.mid(login), ">", "<"), "还有机会");
        // The disabled twin comes after the real button.
        QVERIFY(page.indexOf("class=\"btn-buy btn-buy-disable\"") > login);

        // Logged in: a clickable btn-buy with the same caption instead of the login anchor.
        const QString mine = send(m_site->productUrl(id), QByteArray(), loginCookie("demo", "demo123")).text();
        // With a session the visitor's handler must be gone from the whole page, not just from the
        // first button.
        QVERIFY(!mine.contains("showLogin"));
        QVERIFY(mine.contains(QString("<a class=\"btn-buy\" href=\"javascript:;\" onclick=\"applyFor(%1)\">还有机会</a>").arg(id)));
    }

    // An ended session turns every page back into a visitor's: the login anchor on the apply button,
    // the login box on the home page, refused apply requests.
    void sessionsEnd()
    {
        const int id = 9;
        // Asks for both signs, the login anchor and no apply call anywhere, so a page that mixed
        // the two would not pass for a visitor's.
        auto isVisitorProduct = [&](const QByteArray& cookie) {
            const QString page = send(m_site->productUrl(id), QByteArray(), cookie).text();
            return page.contains("class=\"btn-buy\" href=\"javascript:;\" onclick=\"showLogin()\"")
                && !page.contains("applyFor(");
        };
        const QByteArray cookie = loginCookie("demo", "demo123");
        QVERIFY(!isVisitorProduct(cookie));
        QVERIFY(!send(url("/"), QByteArray(), cookie).text().contains("name=\"pass\""));
        // At least one, not exactly one: sessions from earlier logins on the shared site may still
        // be open.
        QVERIFY(m_site->sessionCount() >= 1);

        const Answer ended = send(url("/admin/end-sessions"));
        QCOMPARE(ended.status, 200);
        QCOMPARE(m_site->sessionCount(), 0);
        // The very cookie that worked a moment ago is sent again, so the change comes from the
        // site and not from the request.
        QVERIFY(isVisitorProduct(cookie));
        const QString home = send(url("/"), QByteArray(), cookie).text();
        QVERIFY(home.contains("<input type=\"password\" name=\"pass\">"));
        QVERIFY(home.contains("请先登录"));
        QCOMPARE(send(url("/apply"), "id=9", cookie).status, 403);

        // A lifetime ends sessions by their age, also those that began before it was set.
        m_site->setSessionLifetime(600000);
        const QByteArray young = loginCookie("demo", "demo123");
        QVERIFY(!isVisitorProduct(young));
        // The session began under the long lifetime and still ends, so its age is measured against
        // the limit now in force. The check is repeated because a little time has to pass first.
        m_site->setSessionLifetime(1);
        QTRY_VERIFY(isVisitorProduct(young));
        QCOMPARE(m_site->sessionCount(), 0);
        // Zero lifts the limit; otherwise the next login would expire at once and the lasting
        // session could not be shown.
        m_site->setSessionLifetime(0);
        const QByteArray lasting = loginCookie("demo", "demo123");
        QVERIFY(!isVisitorProduct(lasting));
        m_site->endAllSessions();
        QVERIFY(isVisitorProduct(lasting));
    }

    void defaultCaptionsCoverEveryState()
    {
        QSet<QString> captions;
        for (int id : m_site->productIds())
            captions << m_site->catalog().product(id)->caption;
        // Compared as sets: each of the six captions occurs at least once and there is no seventh,
        // however many products share one.
        QCOMPARE(captions, (QSet<QString>{"我要抢购", "即将上线", "活动结束", "还有机会", "抢购成功", "抢购中，请稍候"}));
    }

    void clicksAreRecordedPerProductAndAccount()
    {
        // Applications are counted on the shared site, so the totals below need a fresh start.
        m_site->resetClicks();
        m_site->addAccount("second", "pw2");
        const QByteArray demo = loginCookie("demo", "demo123");
        const QByteArray second = loginCookie("second", "pw2");
        QCOMPARE(send(url("/apply"), "id=5", demo).status, 200);
        QCOMPARE(send(url("/apply"), "id=5", demo).status, 200);
        QCOMPARE(send(url("/apply"), "id=6", second).status, 200);
        // Neither refused request may count, whether for want of a session or of a product: the
        // total stays at 3, two for product 5 and one for product 6.
        QCOMPARE(send(url("/apply"), "id=6").status, 403);           // no session
        QCOMPARE(send(url("/apply"), "id=99999", demo).status, 404); // no such product
        QCOMPARE(m_site->clickCount(5, "demo"), 2);
        QCOMPARE(m_site->clickCount(6, "second"), 1);
        QCOMPARE(m_site->clickCount(6, "demo"), 0);
        QCOMPARE(m_site->totalClicks(), 3);

        const QJsonArray report = QJsonDocument::fromJson(send(url("/admin/clicks")).body).array();
        // One entry for each pair of product and account, so the two clicks of "demo" on product 5
        // appear as a single entry with count 2.
        QCOMPARE(report.size(), 2);
        QCOMPARE(report.at(0).toObject(), (QJsonObject{{"product", 5}, {"account", "demo"}, {"count", 2}}));
        m_site->resetClicks();
        QCOMPARE(m_site->totalClicks(), 0);
    }

    void requestsAreRecordedInOrder()
    {
        // Drops what earlier tests requested; the comparison below is with the complete list.
        m_site.resetRecords();
        send(url("/list?way=price&order=desc&p=1"));
        send(url("/cat/clnz?type=wait&p=2"));
        send(m_site->imageUrl(3));
        // Paths are recorded with their query and in the order of arrival. Each send returns after
        // its answer, so that order is fixed.
        QCOMPARE(m_site->requestedPaths(),
                 (QStringList{"/list?way=price&order=desc&p=1", "/cat/clnz?type=wait&p=2", "/img/3.png"}));
        // Counts by the beginning of the path: "/cat/" fits one of the three requests, "/" fits
        // them all.
        QCOMPARE(m_site->requestCount("/cat/"), 1);
        QCOMPARE(m_site->requestCount("/"), 3);
    }

    void fixturePagesOverrideBuiltIns()
    {
        // The page is stored under the path alone, so it also answers "/list" with a query.
        m_site->setPage("/list", "<p>fixture</p>");
        QCOMPARE(send(url("/list?p=1")).body, QByteArray("<p>fixture</p>"));
        m_site->setPage("/fixture/新", "<p>新</p>");
        QCOMPARE(send(url("/fixture/新")).text(), "<p>新</p>");
        // An empty page is still a page: the list now comes back without content. To get the
        // built-in list again the entry has to be removed, as below.
        m_site->setPage("/list", QByteArray());
        QCOMPARE(send(url("/list?p=1")).body, QByteArray());
        m_site->removePage("/list");
        QVERIFY(send(url("/list?p=1")).text().contains("goodsShow-tit"));
    }

    void imagesArePngPerProduct()
    {
        const QImage a = QImage::fromData(send(m_site->imageUrl(1)).body);
        const QImage b = QImage::fromData(send(m_site->imageUrl(2)).body);
        QCOMPARE(a.size(), QSize(120, 90));
        // Without this a second image that failed to decode would count as different from the
        // first.
        QVERIFY(!b.isNull());
        QVERIFY(a != b);
        QCOMPARE(send(url("/img/0.png")).status, 404);
    }

    // A silent answer must not hold up the others: the server answers from its own thread and timers.
    void silentAnswerDoesNotBlockOthers()
    {
        // One manager sends the three requests side by side. Qt opens several connections to a
        // host at once, so the list request does not queue on the client behind the two that are
        // held back.
        QNetworkAccessManager manager;
        QNetworkReply* silent = manager.get(QNetworkRequest(QUrl(url("/silent?ms=60000"))));
        QNetworkReply* delayed = manager.get(QNetworkRequest(QUrl(url("/slow?ms=60000"))));
        QNetworkReply* list = manager.get(QNetworkRequest(QUrl(m_site->listUrl())));
        // The two held answers need a minute, far longer than this check waits, so the list can
        // only have come independently of them.
        QTRY_VERIFY(list->isFinished());
        QCOMPARE(list->error(), QNetworkReply::NoError);
        QVERIFY(!silent->isFinished());
        QVERIFY(!delayed->isFinished());
        // Ends the held requests now instead of leaving them open for the rest of their minute.
        silent->abort();
        delayed->abort();
    }

    void secondSiteOnTakenPortFails()
    {
        DemoSite other;
        // The port is held by the shared site. The start must report failure and leave the second
        // site stopped, not move to another port unnoticed.
        QVERIFY(!other.start(quint16(m_site->baseUrl().port())));
        QVERIFY(!other.isRunning());
    }

    void executablePrintsItsAddress()
    {
        QProcess process;
        // Port 0 leaves the choice to the system, so runs side by side do not collide.
        process.start(qEnvironmentVariable("KORVEL_BIN_DIR") + "/korvel-demo-site", {"--port", "0"});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY(process.canReadLine());
        const QString base = QString::fromUtf8(process.readLine()).trimmed();
        QVERIFY(base.startsWith("http://127.0.0.1:"));
        QVERIFY(send(base + "/list?p=1").text().contains("goodsShow-tit"));
        process.kill();
        process.waitForFinished();

        QProcess invalid;
        invalid.start(qEnvironmentVariable("KORVEL_BIN_DIR") + "/korvel-demo-site", {"--session-lifetime", "soon"});
        QVERIFY(invalid.waitForFinished(30000));
        QCOMPARE(invalid.exitCode(), 2);
    }

    // Every fault mode against the page it spoils: what a client gets instead of the whole page.
    void faultModes_data()
    {
        QTest::addColumn<DemoSite::Failure>("failure");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("networkError"); // the connection failed
        // "half" is the first half of the page, "other" some content without product blocks.
        QTest::addColumn<QString>("bodyIs"); // whole, half, none, other
        using F = DemoSite::Failure;
        QTest::newRow("503") << F::Status << 503 << false << "other";
        QTest::newRow("502") << F::Status << 502 << false << "other";
        QTest::newRow("reset") << F::Close << 0 << true << "none";
        // The two cut pages differ in what the client can notice. With a length announced the
        // missing bytes are a network error; without one the closed connection is a regular end of
        // the body.
        QTest::newRow("cut with length") << F::CutLength << 200 << true << "half";
        QTest::newRow("cut without length") << F::CutNoLength << 200 << false << "half";
        QTest::newRow("trickle") << F::Trickle << 200 << false << "whole";
        QTest::newRow("garbage") << F::Garbage << 200 << false << "other";
        QTest::newRow("empty") << F::Empty << 200 << false << "none";
    }

    void faultModes()
    {
        QFETCH(DemoSite::Failure, failure);
        QFETCH(int, status);
        QFETCH(bool, networkError);
        QFETCH(QString, bodyIs);
        const QString target = "/cat/2?p=1";
        // Fetched before the rule is set, as the measure for what is left of the page afterwards.
        const QByteArray whole = send(url(target)).body;
        QVERIFY(whole.endsWith("</html>\n") || whole.endsWith("</html>"));
        DemoFailureOptions options;
        options.status = status;
        // A fifth of the page rounded up past the remainder, so five pieces suffice: 1003 bytes
        // give pieces of 201, the last with 199. At 30 ms apart they arrive well within the ten
        // seconds that send waits.
        options.pieceBytes = whole.size() / 5 + 1;
        options.pieceMs = 30;
        m_site->setFailure(target, failure, options);
        const Answer answer = send(url(target));
        // Before the checks, because a failed QCOMPARE leaves the function at once and the rule
        // would then spoil the tests that follow.
        m_site->clearAnswerRules();

        QCOMPARE(answer.status, status);
        // Connection faults, as opposed to answers with an error status.
        QCOMPARE(answer.error > QNetworkReply::NoError && answer.error < QNetworkReply::ProxyConnectionRefusedError,
            networkError);
        // Half is rounded down: of 1001 bytes 500 arrive.
        if (bodyIs == "whole")
            QCOMPARE(answer.body, whole);
        else if (bodyIs == "half")
            QCOMPARE(answer.body, whole.left(whole.size() / 2));
        else if (bodyIs == "none")
            QVERIFY(answer.body.isEmpty());
        else
            QVERIFY(!answer.body.isEmpty() && !answer.body.contains("goodsShow-tit"));
        // A cut page without a length looks complete to the client: only its missing end tells.
        if (failure == DemoSite::Failure::CutNoLength)
            QVERIFY(answer.contentLength.isEmpty());
        // The header still promises the whole page, which is how the client can tell that bytes
        // are missing.
        if (failure == DemoSite::Failure::CutLength)
            QCOMPARE(answer.contentLength.toInt(), whole.size());
        // The rule is gone: the page comes whole again.
        QCOMPARE(send(url(target)).body, whole);
    }

    void faultRulesMatchTargetsAndCountDown()
    {
        DemoFailureOptions twice;
        // The rule is used up after two answers, so the third request gets the page again. The
        // request for page 2 does not match the target and does not use up a turn. No status is
        // given, and the answer is 503.
        twice.times = 2;
        m_site->setFailure("/list?p=3", DemoSite::Failure::Status, twice);
        QCOMPARE(send(url("/list?p=2")).status, 200);
        QCOMPARE(send(url("/list?p=3")).status, 503);
        QCOMPARE(send(url("/list?p=3")).status, 503);
        QCOMPARE(send(url("/list?p=3")).status, 200);

        // A star stands for all targets, here a product page and the login form.
        m_site->setFailure("*", DemoSite::Failure::Status);
        m_site->setFailure("/list", DemoSite::Failure::Garbage);
        QCOMPARE(send(m_site->productUrl(1)).status, 503);
        QCOMPARE(send(url("/login")).status, 503);
        QVERIFY(!send(url("/list?p=1")).body.contains("goodsShow-tit"));
        m_site->clearAnswerRules();
        QCOMPARE(send(m_site->productUrl(1)).status, 200);
    }

    void redirectLoopPointsAtItself()
    {
        m_site->setFailure("/cat/1", DemoSite::Failure::RedirectLoop);
        // The rule names the path without a query and still applies to this request; the Location
        // repeats the query, so the loop leads back to exactly the same address.
        const Answer answer = send(url("/cat/1?p=2&way=price"));
        QCOMPARE(answer.status, 302);
        QCOMPARE(answer.location, QByteArray("/cat/1?p=2&way=price"));

        // A client that follows redirects gives up.
        QNetworkAccessManager manager;
        // Unlike in send, no manual redirect policy is set, so the manager follows the answers
        // until it reaches its limit.
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url("/cat/1"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        QCOMPARE(reply->error(), QNetworkReply::TooManyRedirectsError);
        delete reply;
        m_site->clearAnswerRules();
    }

    void siteDown_data()
    {
        QTest::addColumn<DemoSite::Down>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        // The first two give no HTTP status, so only the network error tells a refused connection
        // from one that was accepted and then dropped.
        QTest::newRow("refused") << DemoSite::Down::Refused << 0 << QNetworkReply::ConnectionRefusedError;
        QTest::newRow("reset") << DemoSite::Down::Reset << 0 << QNetworkReply::RemoteHostClosedError;
        QTest::newRow("unavailable") << DemoSite::Down::Unavailable << 503 << QNetworkReply::ServiceUnavailableError;
    }

    void siteDown()
    {
        QFETCH(DemoSite::Down, how);
        QFETCH(int, status);
        QFETCH(QNetworkReply::NetworkError, error);
        // Ten minutes outlast the loop. Retry-After counts in seconds and starts near 600, so the
        // bound of 500 below leaves room for the time the requests take.
        m_site->setDown(600000, how);
        QVERIFY(m_site->isDown());
        for (const QString& path : {QString("/list"), QString("/item/1.html"), QString("/")}) {
            const Answer answer = send(url(path));
            QCOMPARE(answer.status, status);
            QCOMPARE(answer.error, error);
            if (how == DemoSite::Down::Unavailable)
                QVERIFY(answer.retryAfter.toInt() > 500);
        }
        // Ended early by hand, then once more for a short while that ends by itself.
        m_site->setDown(0);
        // A duration of 0 ends the down time, and the very next request is answered.
        QVERIFY(!m_site->isDown());
        QCOMPARE(send(m_site->listUrl()).status, 200);
        m_site->setDown(300, how);
        // The request is sent anew at each try until the page comes. The time limit covers the 300
        // ms and the return to service; after a refused phase the same address has to accept
        // connections again.
        QTRY_COMPARE_WITH_TIMEOUT(send(m_site->listUrl()).status, 200, 30000);
        QVERIFY(!m_site->isDown());
    }

    // The standalone program's switches: options at the start and admin requests while it runs.
    void executableFaultSwitches()
    {
        QProcess process;
        // A fault is written as mode, colon, target, and the option may be repeated. The 502 is
        // given after the fault it applies to, so the order of the two options does not matter
        // here.
        process.start(qEnvironmentVariable("KORVEL_BIN_DIR") + "/korvel-demo-site",
            {"--fault", "status:/list?p=2", "--fault-status", "502", "--fault", "garbage:/item/1.html"});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY(process.canReadLine());
        const QString base = QString::fromUtf8(process.readLine()).trimmed();
        QCOMPARE(send(base + "/list?p=2").status, 502);
        QVERIFY(!send(base + "/item/1.html").text().contains("detail-target"));
        QCOMPARE(send(base + "/list?p=1").status, 200);

        // The target's own question mark and equals sign are encoded, which keeps them part of the
        // target's value. Posting needs a body argument, even one without content.
        QCOMPARE(send(base + "/_admin/fault?target=/list%3Fp%3D1&mode=status&status=504", "").status, 200);
        QCOMPARE(send(base + "/list?p=1").status, 504);
        // The mode "none" takes back the rule for this one target.
        QCOMPARE(send(base + "/_admin/fault?target=/list%3Fp%3D1&mode=none", "").status, 200);
        QCOMPARE(send(base + "/list?p=1").status, 200);
        QCOMPARE(send(base + "/_admin/down?ms=600000&how=unavailable", "").status, 200);
        QCOMPARE(send(base + "/list?p=1").status, 503);
        // The admin paths still answer while the site is down, otherwise it could not be brought
        // back. Clearing ends the down time and also removes the faults given at the start, as the
        // next requests show.
        QCOMPARE(send(base + "/_admin/clear", "").status, 200);
        QCOMPARE(send(base + "/list?p=2").status, 200);
        QCOMPARE(send(base + "/item/1.html").status, 200);
        QVERIFY(send(base + "/item/1.html").text().contains("detail-target"));
        // Switches are posted, named and complete.
        QCOMPARE(send(base + "/_admin/clear").status, 405);
        // An unknown mode and a missing duration are 400, a switch that does not exist is 404, and
        // a plain GET on an existing one is 405.
        QCOMPARE(send(base + "/_admin/fault?target=/list&mode=melt", "").status, 400);
        QCOMPARE(send(base + "/_admin/down?how=refused", "").status, 400);
        QCOMPARE(send(base + "/_admin/reboot", "").status, 404);
        process.kill();
        process.waitForFinished();

        // In turn an unknown mode, a fault without a target, a status that is no valid HTTP code
        // and an unknown way of being down. Each must end the program with code 2 before it serves
        // anything.
        for (const QStringList& arguments : {QStringList {"--fault", "melt:/list"}, QStringList {"--fault", "status"},
                 QStringList {"--fault-status", "99"}, QStringList {"--down", "5", "--down-how", "sideways"}}) {
            QProcess invalid;
            invalid.start(qEnvironmentVariable("KORVEL_BIN_DIR") + "/korvel-demo-site", arguments);
            QVERIFY(invalid.waitForFinished(30000));
            QCOMPARE(invalid.exitCode(), 2);
        }
    }

    void stopClosesThePort()
    {
        DemoSite site;
        QVERIFY(site.start());
        // Keeps the address from while the site ran, so the same one is asked before and after the
        // stop.
        const QString list = site.listUrl();
        QCOMPARE(send(list).status, 200);
        site.stop();
        QVERIFY(!site.isRunning());
        // No answer at all, as opposed to an error page: nothing listens on the port any longer.
        QCOMPARE(send(list).status, 0);
    }
};

// Creates a QCoreApplication without a GUI; the network requests, child processes and repeated
// checks need its event loop.
QTEST_GUILESS_MAIN(TestDemoSite)
#include "test_demo_site.moc"
