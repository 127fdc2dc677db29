/*
 * Checks how list page addresses are built and page ranges judged, and how product blocks are cut
 * out of list page HTML. The address tests feed plain values to ListUrls and compare the results.
 * The parser tests assemble pages in memory with block() and page(), hand them to
 * ListPageParser::parse() with a mode and a set of known links, and flatten the products with
 * links() and states() for comparison. No request is sent and no state is shared, so the tests can
 * run in any order.
 */
#include "site/ListPageParser.h"
#include "site/ListUrls.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// One product block as the site writes it (the separator is added by page()).
QString block(int id, const QString& caption, const QString& title = QString())
{
    const QString link = QStringLiteral("http://shop.test/p/%1").arg(id);
    // A null title asks for the generated name, while an empty but non-null one is used as given.
    // The row with the empty title depends on that difference.
    const QString name = title.isNull() ? QStringLiteral("商品%1").arg(id) : title;
    // The first arg() fills link and name in one pass, and each later call fills the lowest number
    // left. Id 7 thus gives order price 7.50, grab price 0.7 and 87 copies. The text starts by
    // closing a class attribute and ends by opening the next one, so page() can put the separator
    // between blocks.
    return QStringLiteral("\"><a href=\"%1\" title=\"%2\">%2</a></div>\n"
                          "<div class=\"goodsShow-cont-pic\"><a href=\"%1\" title=\"%2\" target=\"_blank\">"
                          "<img class=\"img\" src=\"http://shop.test/img/%3.png\" alt=\"%2\"></a></div>\n"
                          "<p>下单价：<em>¥%3.50</em></p><p>抢购价：<em>¥0.%3</em></p>\n"
                          "<span class=\"num\">剩余：<em>%4</em>份</span>\n"
                          "<a class=\"view\" title=\"查看此商品\" href=\"%1\">%5</a>\n</li>\n<li><div class=\"")
        .arg(link, name)
        .arg(id)
        .arg(80 + id)
        .arg(caption);
}

QString page(const QStringList& blocks)
{
    // The captions in this heading stand before the first separator. A parser that took the
    // heading for a block, or searched the whole page for a caption, would be misled by them.
    QString text = QStringLiteral("<html><body><p>我要抢购 即将上线 待追加</p><ul><li><div class=\"");
    for (const QString& b : blocks)
        text += QStringLiteral("goodsShow-tit") + b;
    return text + QStringLiteral("</ul></body></html>");
}

// Has to give the same address as the one block() writes, since the expected links are compared
// with those cut from the HTML.
QString link(int id)
{
    return QStringLiteral("http://shop.test/p/%1").arg(id);
}

// Keeps page order and duplicates, so one comparison checks which products came out, how many and
// in what order. states() does the same, and entry n of both lists belongs to the same product.
QStringList links(const QList<ListProduct>& products)
{
    QStringList result;
    for (const ListProduct& product : products)
        result << product.link;
    return result;
}

QStringList states(const QList<ListProduct>& products)
{
    QStringList result;
    for (const ListProduct& product : products)
        result << product.state;
    return result;
}

} // namespace

class TestEnumCollectRules : public QObject
{
    Q_OBJECT

private slots:
    void pageUrl_data();
    void pageUrl();
    void range_data();
    void range();
    void choices();

    void fieldsOfOneBlock();
    void blocks_data();
    void blocks();
    void junkAndHugeInput();
};

// The literals are streamed into QString columns and converted there. Where the sort key is
// "default", the order column is filled in but must not show up in the address.
void TestEnumCollectRules::pageUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("sortKey");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("expected");

    const QString plain = QStringLiteral("http://127.0.0.1:8080/list");
    // The %1 is left in on purpose: it is the placeholder that pageUrl() has to replace with the
    // category code.
    const QString withCategory = QStringLiteral("http://127.0.0.1:8080/cat/%1");
    QTest::newRow("default, no placeholder") << plain << "default" << "asc" << "clnz" << false << 1
                                             << "http://127.0.0.1:8080/list?p=1";
    QTest::newRow("default, category placeholder")
        << withCategory << "default" << "desc" << "mrhf" << false << 3 << "http://127.0.0.1:8080/cat/mrhf?p=3";
    QTest::newRow("every placeholder replaced")
        << "http://h/%1/x/%1" << "default" << "asc" << "jjry" << false << 2 << "http://h/jjry/x/jjry?p=2";
    // The waiting filter adds type=wait ahead of the page number, and does so with the default
    // sort alone; the "hits" row below sets the same flag and gets no such parameter.
    QTest::newRow("default, waiting") << plain << "default" << "asc" << "list" << true << 2
                                      << "http://127.0.0.1:8080/list?type=wait&p=2";
    QTest::newRow("default, waiting, category")
        << withCategory << "default" << "asc" << "smjd" << true << 1 << "http://127.0.0.1:8080/cat/smjd?type=wait&p=1";
    QTest::newRow("price desc") << plain << "price" << "desc" << "clnz" << false << 1
                                << "http://127.0.0.1:8080/list?way=price&order=desc&p=1";
    QTest::newRow("hits asc, waiting ignored")
        << plain << "hits" << "asc" << "list" << true << 3 << "http://127.0.0.1:8080/list?way=hits&order=asc&p=3";
    // Other sort keys use the base as configured: the category takes no part.
    QTest::newRow("num, base kept as configured")
        << withCategory << "num" << "desc" << "zhsp" << false << 2 << "http://127.0.0.1:8080/cat/%1?way=num&order=desc&p=2";
    // A two-digit page number goes in as it is, without padding.
    QTest::newRow("time, page 10") << plain << "time" << "asc" << "list" << false << 10
                                   << "http://127.0.0.1:8080/list?way=time&order=asc&p=10";
}

void TestEnumCollectRules::pageUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, sortKey);
    QFETCH(QString, order);
    QFETCH(QString, category);
    QFETCH(bool, waiting);
    QFETCH(int, page);
    QFETCH(QString, expected);
    QCOMPARE(ListUrls::pageUrl(base, sortKey, order, category, waiting, page), expected);
}

// Both ends are given as typed text, so the rows cover the conversion as well as the check. The
// order of the checks matters where an input breaks more than one rule.
void TestEnumCollectRules::range_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("expected");

    // The enum values are stored as int so that the column needs no registered metatype.
    const int ok = int(ListUrls::RangeCheck::Ok);
    const int order = int(ListUrls::RangeCheck::WrongOrder);
    const int positive = int(ListUrls::RangeCheck::NotPositive);
    QTest::newRow("1 to 1") << "1" << "1" << ok;
    QTest::newRow("1 to 3") << "1" << "3" << ok;
    QTest::newRow("2 to 1") << "2" << "1" << order;
    // Zero is not a valid page either, but 3 > 0 is noticed first, so the wrong order is what gets
    // reported.
    QTest::newRow("3 to 0: order first") << "3" << "0" << order;
    QTest::newRow("0 to 0") << "0" << "0" << positive;
    QTest::newRow("letters") << "ab" << "2" << positive;
    // Text that is no number ends up below 1, so the range runs backwards and the order is
    // reported. In the row above, the bad start is not greater than 2 and the positive check
    // catches it.
    QTest::newRow("letters in to") << "1" << "x" << order;
    QTest::newRow("both letters") << "a" << "b" << positive;
    QTest::newRow("negative") << "-2" << "1" << positive;
    // A partly numeric text is refused whole. Reading just the leading 2 would make 2 to 3 a valid
    // range.
    QTest::newRow("number then letters") << "2a" << "3" << positive;
    QTest::newRow("empty") << "" << "" << positive;
    // Cutting the value down to the largest int would make it greater than 1 and give the
    // wrong-order result, so an overflow has to count as no valid number.
    QTest::newRow("too large for int") << "99999999999" << "1" << positive;
    const int tooMany = int(ListUrls::RangeCheck::TooMany);
    // Both ends count: 200 - 1 + 1 = 200 pages, which is the most allowed.
    QTest::newRow("200 pages") << "1"
                               << "200" << ok;
    QTest::newRow("201 pages") << "1"
                               << "201" << tooMany;
    // 2147483647 - 2147483448 + 1 is 200, so the range is allowed. Working out from + 200 instead
    // would give 2147483648, one more than an int can hold.
    QTest::newRow("200 pages high up") << "2147483448"
                                       << "2147483647" << ok;
    QTest::newRow("1 to int max") << "1"
                                  << "2147483647" << tooMany;
}

void TestEnumCollectRules::range()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, expected);
    // The texts go through pageNumber() first, so a change in how it marks bad input shows up here
    // as a different check result.
    const auto check = ListUrls::checkRange(ListUrls::pageNumber(from), ListUrls::pageNumber(to));
    QCOMPARE(int(check), expected);
}

void TestEnumCollectRules::choices()
{
    // The position in the list is the id, so both the codes and their order are fixed here. The
    // count is compared too, which makes a newly added category fail until it is listed.
    const QStringList codes = {"list", "clnz", "mrhf", "ssps", "xzxb", "jpnz", "smjd", "mstc", "jjry", "myyp", "zhsp"};
    QCOMPARE(ListUrls::categoryCount(), codes.size());
    for (int id = 0; id < codes.size(); ++id)
        QCOMPARE(ListUrls::categoryCode(id), codes.at(id));
    QCOMPARE(ListUrls::categoryLabel(0), QStringLiteral("全部商品"));
    QCOMPARE(ListUrls::categoryLabel(10), QStringLiteral("综合商品"));
    // Ids run from 0 to 10; one step outside at either end gives an empty text.
    QVERIFY(ListUrls::categoryCode(-1).isEmpty());
    QVERIFY(ListUrls::categoryCode(11).isEmpty());

    // Same rule as for the categories: the id is the position, and 5 is the first one past the
    // end.
    const QStringList keys = {"default", "time", "hits", "price", "num"};
    for (int id = 0; id < keys.size(); ++id)
        QCOMPARE(ListUrls::sortKey(id), keys.at(id));
    QVERIFY(ListUrls::sortKey(5).isEmpty());
    QCOMPARE(ListUrls::sortOrder(0), QStringLiteral("asc"));
    QCOMPARE(ListUrls::sortOrder(1), QStringLiteral("desc"));
    QVERIFY(ListUrls::sortOrder(-1).isEmpty());
    QVERIFY(ListUrls::sortOrder(2).isEmpty());
}

void TestEnumCollectRules::fieldsOfOneBlock()
{
    const ListPageResult normal = ListPageParser::parse(page({block(7, QStringLiteral("我要抢购"))}), false, {});
    // QCOMPARE leaves the test when it fails, so first() below is never called on an empty list.
    QCOMPARE(normal.products.size(), 1);
    const ListProduct& p = normal.products.first();
    QCOMPARE(p.title, QStringLiteral("商品7"));
    QCOMPARE(p.link, link(7));
    QCOMPARE(p.state, QStringLiteral("我要抢购"));
    // The currency sign is dropped from both prices, while the count two lines below keeps its
    // unit: 80 + 7 copies come out as "87份" although the unit stands outside the tag.
    QCOMPARE(p.orderPrice, QStringLiteral("7.50"));
    QCOMPARE(p.grabPrice, QStringLiteral("0.7"));
    QCOMPARE(p.remaining, QStringLiteral("87份"));
    QCOMPARE(p.imageLink, QStringLiteral("http://shop.test/img/7.png"));
    QVERIFY(!normal.stoppedAtDuplicate);

    // Waiting mode reads the link from the picture area and ignores the block's own state.
    const ListPageResult waiting = ListPageParser::parse(page({block(8, QStringLiteral("待追加"))}), true, {});
    QCOMPARE(waiting.products.size(), 1);
    QCOMPARE(waiting.products.first().link, link(8));
    QCOMPARE(waiting.products.first().state, QStringLiteral("待追加"));
    QCOMPARE(waiting.products.first().title, QStringLiteral("商品8"));

    // Quotes and surrounding blanks of the cut texts go.
    QCOMPARE(ListPageParser::remainingCopies(QStringLiteral("x剩余： <em> 5</em>份 </span>")), QStringLiteral("5份"));
    // Without a tagged number after the label there is nothing to show, and the result is empty
    // rather than the bare unit.
    QCOMPARE(ListPageParser::remainingCopies(QStringLiteral("x剩余</span>")), QString());
}

// The known column holds links collected earlier. A block with a wanted state and such a link ends
// the page, and the last column says whether that happened.
void TestEnumCollectRules::blocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("expectedLinks");
    QTest::addColumn<QStringList>("expectedStates");
    QTest::addColumn<bool>("stopped");

    const QString grab = QStringLiteral("我要抢购");
    const QString coming = QStringLiteral("即将上线");
    const QString ended = QStringLiteral("活动结束");
    const QString wait = QStringLiteral("待追加");

    QTest::newRow("grab and coming pass, ended does not")
        << page({block(1, grab), block(2, ended), block(3, coming)}) << false << QStringList()
        << QStringList{link(1), link(3)} << QStringList{grab, coming} << false;
    // The third and fourth blocks carry the grab and coming captions, yet all three products are
    // reported as waiting. The ended block is left out in this mode too.
    QTest::newRow("waiting mode: waiting, grab and coming pass")
        << page({block(1, wait), block(2, ended), block(3, grab), block(4, coming)}) << true << QStringList()
        << QStringList{link(1), link(3), link(4)} << QStringList{wait, wait, wait} << false;
    QTest::newRow("waiting block outside waiting mode")
        << page({block(1, wait), block(2, grab)}) << false << QStringList() << QStringList{link(2)}
        << QStringList{grab} << false;
    // Blocks 5 and 6 are new and could be grabbed, but they come after the known link and are not
    // taken. The three products found before it are kept.
    QTest::newRow("known link on the fourth block stops the page")
        << page({block(1, grab), block(2, grab), block(3, coming), block(4, grab), block(5, grab), block(6, grab)})
        << false << QStringList{link(4)} << QStringList{link(1), link(2), link(3)}
        << QStringList{grab, grab, coming} << true;
    // The stop comes at the very first block. Link 9 is known as well but is not on the page,
    // which makes no difference.
    QTest::newRow("known link first: nothing")
        << page({block(1, grab), block(2, grab)}) << false << QStringList{link(1), link(9)} << QStringList()
        << QStringList() << true;
    // Links taken from this page join the known ones, so the third block stops the page just like
    // a link from an earlier run, and block 3 is lost.
    QTest::newRow("same link twice on one page")
        << page({block(1, grab), block(2, grab), block(1, grab), block(3, grab)}) << false << QStringList()
        << QStringList{link(1), link(2)} << QStringList{grab, grab} << true;
    // The state is tested before the link: block 1 is known but has ended, so it is passed over
    // and block 2 is still read.
    QTest::newRow("skipped block does not stop the page")
        << page({block(1, ended), block(2, grab)}) << false << QStringList{link(1)} << QStringList{link(2)}
        << QStringList{grab} << false;
    // Both blocks have link 1. Were the link noted before the title is checked, the second block
    // would look like a duplicate and stop the page with no product.
    QTest::newRow("empty title skipped, its link stays new")
        << page({block(1, grab, QStringLiteral("")), block(1, grab)}) << false << QStringList()
        << QStringList{link(1)} << QStringList{grab} << false;
    QTest::newRow("empty page") << QString() << false << QStringList() << QStringList() << QStringList() << false;
    QTest::newRow("no separator")
        << QStringLiteral("<html>我要抢购 href=\"http://x/1\">我要抢购</a> title=\"a\"></html>") << false
        << QStringList() << QStringList() << QStringList() << false;
    // The text in front has a caption, a link and a title, enough for a product, while the block
    // after the separator is empty.
    QTest::newRow("text before the first separator is not a block")
        << QStringLiteral("查看此商品 href=\"http://x/1\">我要抢购</a> title=\"t\">goodsShow-tit") << false
        << QStringList() << QStringList() << QStringList() << false;
    QTest::newRow("empty blocks between separators")
        << page({QString(), block(1, grab), QString(), QString()}) << false << QStringList() << QStringList{link(1)}
        << QStringList{grab} << false;
    QTest::newRow("block without link is skipped")
        << page({QStringLiteral("\"><a title=\"x\">我要抢购</a>查看此商品 我要抢购"), block(2, coming)}) << false
        << QStringList() << QStringList{link(2)} << QStringList{coming} << false;
    // The closing tail is 19 characters and the separator 13, so size() + 40 leaves 46 characters
    // of the second block. Its link and title are there but the caption is cut off, and it is
    // skipped.
    QTest::newRow("page cut short inside the second block")
        << page({block(1, grab), block(2, grab)}).left(page({block(1, grab)}).size() + 40) << false << QStringList()
        << QStringList{link(1)} << QStringList{grab} << false;
    QTest::newRow("link area marker missing: whole block is the area")
        << page({QStringLiteral("x<a href=\"http://x/5\">我要抢购</a> title=\"t5\">")}) << false << QStringList()
        << QStringList{QStringLiteral("http://x/5")} << QStringList{grab} << false;
    // The closing marks are missing inside the first block. Its search must end at the block's
    // edge, or it would run on into block 7 and spoil or swallow that product.
    QTest::newRow("broken markers: unclosed link and title")
        << page({QStringLiteral("x查看此商品 href=\"http://x/6 我要抢购 title=\"t6"), block(7, grab)}) << false
        << QStringList() << QStringList{link(7)} << QStringList{grab} << false;
}

void TestEnumCollectRules::blocks()
{
    QFETCH(QString, text);
    QFETCH(bool, waiting);
    QFETCH(QStringList, known);
    QFETCH(QStringList, expectedLinks);
    QFETCH(QStringList, expectedStates);
    QFETCH(bool, stopped);

    // The known links are turned into a set for the parser; their order in the row has no meaning.
    const ListPageResult result = ListPageParser::parse(text, waiting, QSet<QString>(known.begin(), known.end()));
    QCOMPARE(links(result.products), expectedLinks);
    QCOMPARE(states(result.products), expectedStates);
    QCOMPARE(result.stoppedAtDuplicate, stopped);
    // Titles have no column of their own, so the one rule that holds for every row is checked
    // here.
    for (const ListProduct& product : result.products)
        QVERIFY(!product.title.isEmpty());
}

// Guards two things: damaged text must not yield half-filled products, and a very large block must
// not disturb its neighbours.
void TestEnumCollectRules::junkAndHugeInput()
{
    // Random bytes with markers sprinkled in: whatever comes out, every product has a link and a title.
    QRandomGenerator random(4711);
    // The generator has a fixed seed, so the same 20 texts come up on each run and a failure can
    // be repeated.
    for (int round = 0; round < 20; ++round) {
        QByteArray bytes(20000, '\0');
        for (char& c : bytes)
            c = char(random.bounded(256));
        // Invalid bytes become replacement characters, so the text need not be 20000 long.
        // Positions are therefore drawn from its current size, which also grows with each insert.
        QString text = QString::fromUtf8(bytes);
        const QStringList markers = {"goodsShow-tit", "我要抢购", "href=\"", "\">", "title=\"", "</a>", "查看此商品",
                                     "剩余", "</span>", "class=\"img\" src=\"", "\" alt="};
        // 200 draws from 11 markers give about 18 of each per text, so separators, captions, links
        // and titles meet in many broken orders.
        for (int i = 0; i < 200; ++i)
            text.insert(random.bounded(text.size()), markers.at(random.bounded(markers.size())));
        for (bool waiting : {false, true}) {
            const ListPageResult result = ListPageParser::parse(text, waiting, {});
            for (const ListProduct& product : result.products) {
                QVERIFY(!product.link.isEmpty());
                QVERIFY(!product.title.isEmpty());
            }
        }
    }

    // One block of several megabytes between two normal ones.
    const QString huge = QStringLiteral("\">") + QString(4 * 1024 * 1024, QLatin1Char('x'))
                         + QStringLiteral("我要抢购 title=\"big\">");
    const ListPageResult result = ListPageParser::parse(
        page({block(1, QStringLiteral("我要抢购")), huge, block(2, QStringLiteral("即将上线"))}), false, {});
    // The second link shows that the parser carries on after the large block. The extra
    // parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(links(result.products), (QStringList{link(1), link(2)}));
}

// Provides a main() with a core application and no GUI, which is enough for tests that work on
// text alone.
QTEST_GUILESS_MAIN(TestEnumCollectRules)
#include "test_enum_collect_rules.moc"
