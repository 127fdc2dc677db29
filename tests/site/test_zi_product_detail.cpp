#include "site/ProductDetail.h"

#include <QtTest>

// Parsing of product pages as the custom-link page sees them (fetched without a login).
class TestZiProductDetail : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

namespace {

// Nothing is fetched from this address. It is handed to parse() and must come back unchanged in
// geturl.
const char* const kLink = "http://127.0.0.1:8080/item/7.html";

// The second slot lies before the details marker and the third after it. The three texts go in
// with one arg() call, so a "%1" inside a title would not be replaced again.
QString page(const QString& title, const QString& beforeDetails, const QString& afterDetails)
{
    return QStringLiteral("<html><head><title>x</title></head><body>\n"
                          "<h1><a class=\"detail-target\" title=\"%1\">t</a></h1>\n"
                          "<p>下单价<em class=\"font-highlight\">12.90</em> "
                          "换算价<span class=\"Detail-HXJ-num font-highlight\">3.50</span></p>\n"
                          "%2"
                          "<div><a href=\"/img/7.png\">点击查看商品详情</a><br>"
                          "<img src=\"http://127.0.0.1:8080/img/7.png\" width=\"120\"></div>\n"
                          "%3</body></html>")
        .arg(title, beforeDetails, afterDetails);
}

QString anchor(const QString& caption)
{
    return QStringLiteral("<a class=\"btn-buy\" href=\"javascript:;\" onclick=\"showLogin()\">%1</a>\n").arg(caption);
}

} // namespace

void TestZiProductDetail::parse_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("xiandan");
    QTest::addColumn<QString>("huansuan");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("imageFound");

    const QString image = "http://127.0.0.1:8080/img/7.png";
    QTest::newRow("full page") << page("柚子茶 1kg", "", anchor("即将上线")) << "柚子茶 1kg"
                               << "12.90" << "3.50" << "即将上线" << image << true;
    // Not a product page: no state, never the visitor's "我要抢购".
    QTest::newRow("unreachable: empty text") << ""
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "" << false;
    QTest::newRow("no login anchor") << page("茶", "", "") << "茶" << "12.90" << "3.50" << "我要抢购" << image << true;
    QTest::newRow("login anchor only before the details marker")
        << page("茶", anchor("活动结束"), "") << "茶" << "12.90" << "3.50" << "我要抢购" << image << true;
    QTest::newRow("anchor before and after: the later one counts")
        << page("茶", anchor("活动结束"), anchor("还有机会")) << "茶" << "12.90" << "3.50" << "还有机会" << image
        << true;

    QString noDetails = page("茶", "", "");
    noDetails.replace("点击查看商品详情", "查看");
    QTest::newRow("no details marker: no picture, anchor anywhere")
        << QString(anchor("活动结束") + noDetails) << "茶" << "12.90" << "3.50" << "活动结束" << "" << false;

    QTest::newRow("captions with quotes and blanks")
        << page(" 柚子 \"茶\" 1kg ", "", anchor("  \"还有机会\" ")) << "柚子 茶 1kg" << "12.90" << "3.50"
        << "还有机会" << image << true;
    // A price is a product page's mark of its own: the page reads as one without a button.
    QTest::newRow("title marker at position 0")
        << QString("target\" title=\"茶\"><p>下单价<em class=\"font-highlight\">1</em>") << ""
        << "1"
        << ""
        << "我要抢购"
        << "" << false;
    QTest::newRow("price marker at position 0")
        << QString("下单价<em class=\"font-highlight\">9.90</em><p>Detail-HXJ-num font-highlight\">2</span>") << ""
        << ""
        << "2"
        << "我要抢购"
        << "" << false;
    QString noTitle = page("", "", "") + anchor("即将上线");
    noTitle.replace("点击查看商品详情", "查看");
    QTest::newRow("prices and a button, no title, no details marker")
        << noTitle << "" << "12.90" << "3.50" << "即将上线" << "" << false;
    QTest::newRow("only the visitor's apply anchor")
        << QString("<html><body>" + anchor("活动结束") + "</body></html>") << "" << "" << "" << "活动结束" << ""
        << false;
    QTest::newRow("none of the marks: no product page")
        << QString("<html><body><p>活动太火爆，请稍后再来</p><a href=\"/\">首页</a></body></html>") << "" << ""
        << "" << "" << "" << false;
    QTest::newRow("details marker at position 0")
        << QString("点击查看商品详情<img src=\"a.png\" width=\"1\">" + anchor("即将上线")) << "" << "" << ""
        << "即将上线" << "a.png" << true;
    QTest::newRow("picture without its end marker")
        << QString("<p>点击查看商品详情<img src=\"a.png\">") << "" << "" << "" << "我要抢购" << "" << true;
    QTest::newRow("anchor cut off at the end of the text")
        << QString("<p>点击查看商品详情 onclick=\"showLogin()") << "" << "" << "" << "" << "" << true;
}

void TestZiProductDetail::parse()
{
    QFETCH(QString, html);
    QFETCH(QString, title);
    QFETCH(QString, xiandan);
    QFETCH(QString, huansuan);
    QFETCH(QString, state);
    QFETCH(QString, image);
    QFETCH(bool, imageFound);

    const ProductDetail detail = ProductDetail::parse(kLink, html);
    QCOMPARE(detail.geturl, QString(kLink));
    QCOMPARE(detail.title, title);
    QCOMPARE(detail.xiandan_price, xiandan);
    QCOMPARE(detail.huansuan_price, huansuan);
    QCOMPARE(detail.state, state);
    QCOMPARE(detail.imageurl, image);
    QCOMPARE(detail.imageFound, imageFound);
    // A product page has a state, or at least its details marker; any other page reads as unrecognised.
    QCOMPARE(detail.recognized, !state.isEmpty() || imageFound);
}

QTEST_GUILESS_MAIN(TestZiProductDetail)
#include "test_zi_product_detail.moc"
