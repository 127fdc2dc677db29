/*
 * Tests which hosts count as the site's own and which links are accepted for them. The first pair
 * of tests reduces addresses to domains, the second checks links against one fixed domain, and
 * configuredSite covers the call that takes its domains from the global login and list addresses.
 * That last test changes the globals step by step, so its order matters.
 */
#include "config/ConfigValues.h"
#include "site/SiteLinkCheck.h"

#include <QtTest>

class TestZiSiteLink : public QObject
{
    Q_OBJECT

private slots:
    void domains_data();
    void domains();
    void links_data();
    void links();
    void configuredSite();
};

void TestZiSiteLink::domains_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("domains");

    QTest::newRow("www dropped, one domain for both")
        << QStringList{"http://www.tarvona.com/login", "http://www.tarvona.com/list"} << QStringList{"tarvona.com"};
    // The port is not part of the domain, so a link to another port of the same host still belongs
    // to the site.
    QTest::newRow("demo site: address with port")
        << QStringList{"http://127.0.0.1:45678/login", "http://127.0.0.1:45678/list"} << QStringList{"127.0.0.1"};
    QTest::newRow("two sites") << QStringList{"https://Login.Tarvona.com/x", "http://www.tarvona.cn/list"}
                               << QStringList{"login.tarvona.com", "tarvona.cn"};
    QTest::newRow("www without its dot stays") << QStringList{"http://wwwtarvona.com/"} << QStringList{"wwwtarvona.com"};
    // "%1" is not a valid percent escape, but the host must still be read from such an address.
    QTest::newRow("list address with a category placeholder")
        << QStringList {"http://127.0.0.1:45678/login", "http://127.0.0.1:45678/cat/%1"} << QStringList {"127.0.0.1"};
    // An empty text, a text without a scheme and a file address have no usable host. They are left
    // out without spoiling the list.
    QTest::newRow("nothing usable") << QStringList{"", "not an address", "file:///etc/passwd"} << QStringList{};
}

void TestZiSiteLink::domains()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, domains);
    QCOMPARE(SiteLinkCheck::siteDomains(addresses), domains);
}

void TestZiSiteLink::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("www product page") << "http://www.tarvona.com/item/1.html" << true;
    QTest::newRow("bare domain, https") << "https://tarvona.com/item/1.html" << true;
    // Hosts below the domain are accepted, not just the domain itself and its www form.
    QTest::newRow("sub-domain") << "http://item.tarvona.com/x?id=3" << true;
    QTest::newRow("upper case scheme and host") << "HTTP://WWW.TARVONA.COM/item/1.html" << true;
    QTest::newRow("other port") << "http://www.tarvona.com:8080/item/1.html" << true;
    QTest::newRow("blanks around") << "  http://www.tarvona.com/item/1.html \t" << true;
    // Real links copied from a browser are not always well formed.
    QTest::newRow("blank in the query") << "http://www.tarvona.com/item/1.html?from=list page" << true;
    QTest::newRow("blank in the path") << "http://www.tarvona.com/item/1 2.html" << true;
    // The "%" is not followed by two hex digits, which a strict URL parser refuses. The link must
    // pass all the same, because its host is fine.
    QTest::newRow("stray percent") << "http://www.tarvona.com/item/1.html?off=50%" << true;
    QTest::newRow("percent before letters") << "http://www.tarvona.com/item/1.html?q=%zz" << true;
    QTest::newRow("braces in the query") << "http://www.tarvona.com/item/1.html?p={\"a\":1}" << true;
    QTest::newRow("chinese in the query") << "http://www.tarvona.com/item/1.html?分类=女装" << true;
    QTest::newRow("fragment") << "http://www.tarvona.com/item/1.html#detail" << true;
    // Blanks are tolerated in the path and the query but not in the host.
    QTest::newRow("blank in the host") << "http://www.tar vona.com/item/1.html" << false;
    // Being lenient about the percent sign must not loosen the host check: the host is x.com, and
    // the site's name is just part of the query.
    QTest::newRow("stray percent, other host") << "http://x.com/item/1.html?off=50%&www.tarvona.com" << false;
    // Browsers treat a backslash in an http address like a slash and would go to x.com, while a
    // parser that reads up to the "@" as user info would see the site. The link is refused.
    QTest::newRow("backslash before the site") << "http://x.com\\@www.tarvona.com/item/1.html" << false;
    QTest::newRow("backslash after the other host") << "http://x.com\\www.tarvona.com/item/1.html" << false;
    // Refused although the host after the "@" is the site: user info is not accepted in a link.
    QTest::newRow("user info before the site") << "http://user@www.tarvona.com/item/1.html" << false;
    QTest::newRow("domain only in the query") << "http://x.com/?tarvona.com" << false;
    QTest::newRow("domain only in the path") << "http://x.com/tarvona.com/item/1.html" << false;
    // The domain has to stand at the end of the host, not at its beginning.
    QTest::newRow("domain as a prefix of another host") << "http://tarvona.com.x.com/item/1.html" << false;
    // Ending in "tarvona.com" is not enough. The character before it is "l" and not a dot, so this
    // is a different domain.
    QTest::newRow("host ending in the label") << "http://eviltarvona.com/item/1.html" << false;
    QTest::newRow("domain as user name") << "http://tarvona.com@x.com/item/1.html" << false;
    QTest::newRow("other scheme") << "ftp://www.tarvona.com/item/1.html" << false;
    QTest::newRow("script") << "javascript:alert('www.tarvona.com')" << false;
    QTest::newRow("no scheme") << "www.tarvona.com/item/1.html" << false;
    QTest::newRow("no host") << "http:///item/1.html" << false;
    QTest::newRow("empty") << "" << false;
}

void TestZiSiteLink::links()
{
    QFETCH(QString, link);
    QFETCH(bool, accepted);
    // The domain is passed in directly, so these rows do not depend on the global configuration.
    QCOMPARE(SiteLinkCheck::isSiteLink(link, {"tarvona.com"}), accepted);
}

void TestZiSiteLink::configuredSite()
{
    // The addresses are globals, so the test first puts the defaults back and does not rely on
    // what ran before.
    ConfigDefaults::reset();
    QVERIFY(SiteLinkCheck::isConfiguredSiteLink("http://www.tarvona.com/item/7.html"));
    QVERIFY(!SiteLinkCheck::isConfiguredSiteLink("http://127.0.0.1:45678/item/7.html"));

    // Pointed at the demo site, its loopback address is the site and the default domain is not.
    G_LOGIN_URL = "http://127.0.0.1:45678/login";
    // Both addresses supply domains, so both have to be changed. One left as it was would keep its
    // old domain accepted.
    G_ALL_GOODS_URL = "http://127.0.0.1:45678/list";
    QVERIFY(SiteLinkCheck::isConfiguredSiteLink("http://127.0.0.1:45678/item/7.html"));
    // Same port and almost the same address, but an IP address has to match in full.
    QVERIFY(!SiteLinkCheck::isConfiguredSiteLink("http://127.0.0.2:45678/item/7.html"));
    QVERIFY(!SiteLinkCheck::isConfiguredSiteLink("http://www.tarvona.com/item/7.html"));

    // Without any configured address no link passes.
    G_LOGIN_URL.clear();
    G_ALL_GOODS_URL.clear();
    QVERIFY(!SiteLinkCheck::isConfiguredSiteLink("http://www.tarvona.com/item/7.html"));
}

QTEST_GUILESS_MAIN(TestZiSiteLink)
#include "test_zi_site_link.moc"
