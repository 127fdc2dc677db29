// Whether a product page's HTML still has its apply button: the class as a whole word of a class
// attribute, in any of the forms a page writes it, and the demo site's own pages.

#include "DemoCatalog.h"
#include "site/ApplyButton.h"

#include <QTest>

class TestApplyButton : public QObject
{
    Q_OBJECT

private slots:
    void forms_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("found");
        QTest::newRow("alone") << QByteArray("<a class=\"btn-buy\">我要抢购</a>") << true;
        QTest::newRow("among others") << QByteArray("<a class=\"big btn-buy red\">我要抢购</a>") << true;
        QTest::newRow("single quotes") << QByteArray("<a class='btn-buy'>我要抢购</a>") << true;
        QTest::newRow("no quotes") << QByteArray("<a class=btn-buy>我要抢购</a>") << true;
        QTest::newRow("spaces, upper case") << QByteArray("<A CLASS = \"BTN-BUY\">我要抢购</A>") << true;
        QTest::newRow("only a longer class") << QByteArray("<a class=\"btn-buy-disable\">已结束</a>") << false;
        QTest::newRow("a prefix of another") << QByteArray("<a class=\"my-btn-buy\">x</a>") << false;
        QTest::newRow("in the text only") << QByteArray("<p>btn-buy</p>") << false;
        QTest::newRow("another attribute") << QByteArray("<a id=\"btn-buy\">x</a>") << false;
        QTest::newRow("none") << QByteArray("<html><body>维护中</body></html>") << false;
    }

    void forms()
    {
        QFETCH(QByteArray, html);
        QFETCH(bool, found);
        QCOMPARE(ApplyButton::inPage(html), found);
    }

    // The demo product page has the button for a visitor and for an account alike.
    void demoPages()
    {
        DemoCatalog catalog;
        const DemoProduct& product = catalog.products().first();
        for (const bool loggedIn : {false, true}) {
            const QByteArray page = DemoCatalog::productPage(
                QStringLiteral("http://127.0.0.1"), product, QStringLiteral("我要抢购"), loggedIn);
            QVERIFY(ApplyButton::inPage(page));
            QVERIFY(!ApplyButton::inPage(QByteArray(page).replace("btn-buy", "btn-none")));
        }
    }
};

QTEST_GUILESS_MAIN(TestApplyButton)
#include "test_apply_button.moc"
