/*
 * Derives a repeatable set of shop products from running numbers and renders them as complete HTML
 * pages in UTF-8. The constructor fills m_products category by category; list and product then
 * hand out pointers into it, which stay valid only as long as the catalogue object does. The page
 * functions are static and keep no state, so a caller first picks products and then passes them in
 * together with page numbers or a caption. Every full page is built from pageHead, a body and
 * kPageEnd, while listBlock yields just one entry of a list.
 */
#include "DemoCatalog.h"

#include <algorithm>

namespace {

struct CategoryWords
{
    const char* code;
    const char* name;
    // Must not be empty, because the constructor takes a remainder by its size to pick a noun.
    QStringList nouns;
};

// The order of the rows matters: it decides which ids a category gets, which categories take the
// extra products and how the states are shifted. Moving a row therefore changes the products
// behind existing ids.
const QList<CategoryWords>& categoryWords()
{
    static const QList<CategoryWords> words = {
        {"clnz", "潮流女装", {"针织连衣裙", "雪纺衬衫", "高腰牛仔裤", "羊毛大衣", "百褶半身裙", "卫衣套装"}},
        {"mrhf", "美容护肤", {"补水面膜", "保湿精华液", "洁面乳", "防晒霜", "眼霜", "爽肤水"}},
        {"ssps", "时尚配饰", {"纯银项链", "真丝围巾", "编织手链", "复古耳环", "太阳镜", "发夹套装"}},
        {"xzxb", "鞋子箱包", {"真皮单肩包", "休闲帆布鞋", "双肩背包", "短靴", "拉杆箱", "钱包"}},
        {"jpnz", "精品男装", {"商务衬衫", "纯棉T恤", "休闲西裤", "羽绒服", "夹克外套", "运动短裤"}},
        {"smjd", "数码家电", {"蓝牙耳机", "移动电源", "电热水壶", "榨汁机", "无线鼠标", "电吹风"}},
        {"mstc", "美食特产", {"手工牛肉干", "云南普洱茶", "坚果礼盒", "桂花糕", "腊肠", "蜂蜜"}},
        {"jjry", "家居日用", {"纯棉毛巾", "收纳箱", "保温杯", "四件套", "拖把", "香薰蜡烛"}},
        {"myyp", "母婴用品", {"婴儿湿巾", "纸尿裤", "奶瓶", "儿童餐椅", "口水巾", "辅食机"}},
        {"zhsp", "综合商品", {"雨伞", "车载香水", "宠物玩具", "文具套装", "手机支架", "瑜伽垫"}},
    };
    return words;
}

// The sizes of both lists are divisors in the constructor, so neither may be empty, and adding or
// removing an entry reshuffles the titles or shops of existing products.
const QStringList kAdjectives = {"【包邮】", "新款", "韩版", "经典", "加厚", "简约", "限量", "热卖"};
const QStringList kShops = {"小雨家", "阿福旗舰店", "青禾小铺", "星光百货", "好物集", "大熊专营"};

// A small deterministic mix so the data looks varied but is the same on every run.
quint32 mix(quint32 x)
{
    // The shifts fold high bits into low ones and the multiplications spread them again, wrapping
    // modulo 2^32 as unsigned arithmetic does. The constructor needs this because it cuts several
    // small fields out of one result, and neighbouring ids would otherwise give nearly equal
    // fields.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Escapes <, >, & and the double quote but not the single quote, so attributes filled through it
// must be written in double quotes.
QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

// The title is escaped here, so callers pass plain text; extraHead goes in as raw markup, which is
// what lets productPage add its script element.
QByteArray pageHead(const QString& title, const QString& extraHead = QString())
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>%2</head>\n<body>\n"
                          "<div class=\"top-bar\"><a href=\"/\">首页</a> | <a href=\"/list\">商品总汇</a> | "
                          "<a href=\"/login\">登录</a></div>\n")
        .arg(html(title), extraHead)
        .toUtf8();
}

const QByteArray kPageEnd = "<div class=\"footer\">试用网 演示站点</div>\n</body></html>\n";

} // namespace

DemoCatalog::DemoCatalog(int products)
{
    const auto& words = categoryWords();
    const int categories = int(words.size());
    // A negative count gives an empty catalogue.
    products = qMax(0, products);
    int id = 1;
    int categoryIndex = 0;
    for (const CategoryWords& category : words) {
        // The remainder goes to the first categories: 603 products over ten categories make 60
        // each, and indexes 0 to 2 get 61.
        const int inCategory = products / categories + (categoryIndex < products % categories ? 1 : 0);
        // The id runs on across categories while i restarts at 0, so ids are contiguous from 1 and
        // i serves as the rank.
        for (int i = 0; i < inCategory; ++i, ++id) {
            // Prices, counts and shop depend on the id alone, so they stay the same for an id
            // whatever the catalogue size; category, rank and noun can change with it.
            const quint32 h = mix(quint32(id));
            DemoProduct p;
            p.id = id;
            p.category = QString::fromLatin1(category.code);
            p.rank = i;
            // The number at the end, 101 for id 1, keeps titles distinct even when adjective and
            // noun repeat.
            p.title = kAdjectives[h % kAdjectives.size()] + category.nouns[(h >> 4) % category.nouns.size()]
                + QStringLiteral(" %1号").arg(100 + id);
            p.shop = kShops[(h >> 8) % kShops.size()];
            // Odd ids start from 9.90 and even ids from 10.80, plus 0 to 289 whole yuan, so prices
            // run from 9.90 to 299.80.
            p.orderPriceCents = 990 + int((h >> 12) % 290) * 100 + (id % 2 ? 0 : 90);
            // About one product in four gets a grab price, a whole amount from 0 to 19 yuan; the
            // others have 0.
            p.grabPriceCents = (h >> 20) % 4 == 0 ? int((h >> 22) % 20) * 100 : 0;
            p.remaining = int((h >> 3) % 200) + 1;
            p.hits = int((h >> 9) % 5000);
            p.days = int((h >> 17) % 30) + 1;
            // Every page of every list mixes the states, also the whole list that interleaves the categories.
            switch ((i + categoryIndex) % 10) {
            case 7:
            case 8:
                p.listState = QStringLiteral("即将上线");
                p.caption = p.listState;
                break;
            case 9:
                p.listState = QStringLiteral("活动结束");
                p.caption = p.listState;
                break;
            case 0:
                p.listState = QStringLiteral("待追加");
                p.caption = QStringLiteral("还有机会");
                break;
            default: {
                p.listState = QStringLiteral("我要抢购");
                static const QStringList captions = {"我要抢购", "我要抢购", "还有机会", "抢购中，请稍候",
                                                     "抢购成功"};
                // The first caption is listed twice, which makes it about twice as likely as each
                // of the others.
                p.caption = captions[(h >> 25) % captions.size()];
            }
            }
            m_products.append(p);
        }
        ++categoryIndex;
    }
}

const QStringList& DemoCatalog::categoryCodes()
{
    // Built once on first use. "list" is no product's category; it stands for the whole catalogue,
    // and list treats it separately.
    static const QStringList codes = [] {
        QStringList c{QStringLiteral("list")};
        for (const CategoryWords& w : categoryWords())
            c << QString::fromLatin1(w.code);
        return c;
    }();
    return codes;
}

QString DemoCatalog::priceText(int cents)
{
    // Works on integers, so nothing is rounded, and pads the cents to two digits: 905 becomes
    // "9.05". It expects an amount that is not negative.
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

const DemoProduct* DemoCatalog::product(int id) const
{
    if (id < 1 || id > m_products.size())
        return nullptr;
    // Relies on ids being contiguous from 1 in storage order; removing or reordering products
    // would break this lookup.
    return &m_products[id - 1];
}

int DemoCatalog::pageLimit() const
{
    // For a larger catalogue this is an upper bound, not the real page count: 601 products return
    // 601, although 31 pages of 20 hold them all.
    return m_products.size() <= kDefaultProducts ? kPages : int(m_products.size());
}

QList<int> DemoCatalog::ids() const
{
    QList<int> result;
    for (const DemoProduct& p : m_products)
        result << p.id;
    return result;
}

QList<const DemoProduct*> DemoCatalog::list(const QString& code, const QString& way, const QString& order,
                                            bool waiting) const
{
    QList<const DemoProduct*> result;
    const bool all = code == QLatin1String("list");
    if (!all && !categoryCodes().contains(code))
        return result;
    for (const DemoProduct& p : m_products) {
        if ((all || p.category == code) && (!waiting || p.listState == QStringLiteral("待追加")))
            result << &p;
    }
    // The site's default order of the whole list mixes the categories: newest of each first.
    if (all) {
        // Storage runs category by category, so a stable sort by rank puts the first product of
        // each category ahead of all the second ones, in table order. With a plain sort the order
        // within one rank would be unspecified.
        std::stable_sort(
            result.begin(), result.end(), [](const DemoProduct* a, const DemoProduct* b) { return a->rank < b->rank; });
    }
    // Stays null for "default" and for any unknown way; the order argument then has no effect.
    int (*key)(const DemoProduct*) = nullptr;
    if (way == QLatin1String("time"))
        key = [](const DemoProduct* p) { return p->days; };
    else if (way == QLatin1String("hits"))
        key = [](const DemoProduct* p) { return p->hits; };
    else if (way == QLatin1String("price"))
        key = [](const DemoProduct* p) { return p->orderPriceCents; };
    else if (way == QLatin1String("num"))
        key = [](const DemoProduct* p) { return p->remaining; };
    if (key) {
        // Anything other than "desc" sorts ascending.
        const bool descending = order == QLatin1String("desc");
        // Descending swaps the comparison instead of reversing the result, so products with equal
        // keys keep their earlier order in both directions. The comparisons must stay strict, as
        // std::stable_sort requires.
        std::stable_sort(result.begin(), result.end(), [key, descending](const DemoProduct* a, const DemoProduct* b) {
            return descending ? key(a) > key(b) : key(a) < key(b);
        });
    }
    return result;
}

QByteArray DemoCatalog::listBlock(const QString& base, const DemoProduct& p)
{
    const QString link = QStringLiteral("%1/item/%2.html").arg(base).arg(p.id);
    const QString image = QStringLiteral("%1/img/%2.png").arg(base).arg(p.id);
    // The first arg call fills %1 to %6 in one pass, and each later call fills the lowest marker
    // left, up to %10. Text inserted early is scanned again, so shop, title and base must not
    // contain a percent sign followed by a digit.
    return QStringLiteral(
               "<li class=\"goods-item\">\n"
               "  <div class=\"goodsShow-tit\"><span class=\"shop\">%1</span></div>\n"
               "  <div class=\"goodsShow-cont-pic\"><a href=\"%2\" title=\"%3\">"
               "<img class=\"img\" src=\"%4\" alt=\"%3\" width=\"200\" height=\"150\"></a></div>\n"
               "  <div class=\"goodsShow-info\">\n"
               "    <p class=\"name\">%3</p>\n"
               "    <p class=\"price\">下单价：<em>¥%5</em> 抢购价：<em>¥%6</em></p>\n"
               "    <p class=\"count\"><span class=\"num\">剩余：<em>%7</em>份</span> "
               "<span class=\"hits\">人气：<em>%8</em></span> <span class=\"days\">活动<em>%9</em>天</span></p>\n"
               "    <div class=\"goodsShow-btn\"><span>查看此商品</span> <a class=\"btn\" href=\"%2\">%10</a></div>\n"
               "  </div>\n"
               "</li>\n")
        .arg(html(p.shop), link, html(p.title), image, priceText(p.orderPriceCents), priceText(p.grabPriceCents))
        .arg(p.remaining)
        .arg(p.hits)
        .arg(p.days)
        .arg(p.listState)
        .toUtf8();
}

QByteArray DemoCatalog::listPage(const QString& base, const QString& heading,
                                 const QList<const DemoProduct*>& products, int page, int pageCount)
{
    QByteArray out = pageHead(heading);
    out += QStringLiteral("<h2 class=\"list-heading\">%1</h2>\n<ul class=\"goods-list\">\n").arg(html(heading)).toUtf8();
    // Prints every product it is given, so the caller has to cut the list to one page; page and
    // pageCount only appear in the pager text. The pointers must not be null.
    for (const DemoProduct* p : products)
        out += listBlock(base, *p);
    out += "</ul>\n";
    out += QStringLiteral("<div class=\"pager\">第 %1 页，共 %2 页</div>\n").arg(page).arg(pageCount).toUtf8();
    out += kPageEnd;
    return out;
}

// The button shows the caption argument and not p.caption, so a caller that wants the default has
// to pass it.
QByteArray DemoCatalog::productPage(const QString& base, const DemoProduct& p, const QString& caption, bool loggedIn)
{
    const QString image = QStringLiteral("%1/img/%2.png").arg(base).arg(p.id);
    QString script;
    QString apply;
    // Only a logged-in page carries the script that posts the id to /apply. Its keepalive option
    // lets the request finish even if the page is left, and the reply is shown through
    // textContent, as plain text.
    if (loggedIn) {
        // The click is recorded by the server right away; the page itself stays where it is.
        script = QStringLiteral(
            "<script>function applyFor(id){fetch('/apply',{method:'POST',credentials:'same-origin',keepalive:true,"
            "headers:{'Content-Type':'application/x-www-form-urlencoded'},body:'id='+id})"
            ".then(function(r){return r.text();}).then(function(t){"
            "var s=document.getElementById('apply-result');if(s)s.textContent=t;});}</script>");
        apply = QStringLiteral("<a class=\"btn-buy\" href=\"javascript:;\" onclick=\"applyFor(%1)\">%2</a>")
                    .arg(p.id)
                    .arg(html(caption));
    } else {
        apply = QStringLiteral("<a class=\"btn-buy\" href=\"javascript:;\" onclick=\"showLogin()\">%1</a>").arg(html(caption));
    }
    QByteArray out = pageHead(p.title, script);
    // The closing block puts a disabled btn-buy link on every product page, whatever the product's
    // state, so that class alone does not identify the product's own button. The button markup is
    // inserted in the last arg call, so its caption is not scanned for markers.
    out += QStringLiteral(
               "<div class=\"detail\">\n"
               "  <h1><a class=\"detail-target\" title=\"%1\">%1</a></h1>\n"
               "  <p class=\"detail-price\">下单价<em class=\"font-highlight\">%2</em> "
               "换算价<span class=\"Detail-HXJ-num font-highlight\">%3</span></p>\n"
               "  <p class=\"detail-count\">剩余<em>%4</em>份 店铺：%5</p>\n"
               "  <div class=\"detail-pic\"><a href=\"%6\" target=\"_blank\">点击查看商品详情</a><br>"
               "<img src=\"%6\" width=\"120\" height=\"90\" alt=\"%1\"></div>\n"
               "  <div class=\"detail-apply\">%7</div>\n"
               "  <div id=\"apply-result\"></div>\n"
               "</div>\n"
               "<div class=\"related\"><a class=\"btn-buy btn-buy-disable\" href=\"javascript:;\">已结束</a></div>\n")
               .arg(html(p.title), priceText(p.orderPriceCents), priceText(p.grabPriceCents))
               .arg(p.remaining)
               .arg(html(p.shop), image, apply)
               .toUtf8();
    out += kPageEnd;
    return out;
}

QByteArray DemoCatalog::loginPage(const QString& error)
{
    QByteArray out = pageHead(QStringLiteral("用户登录"));
    // An empty error leaves the paragraph out, which gives the plain form for a first visit.
    if (!error.isEmpty())
        out += QStringLiteral("<p class=\"error\">%1</p>\n").arg(html(error)).toUtf8();
    out += "<form method=\"post\" action=\"/login\">\n"
           "  <p>用户名 <input type=\"text\" name=\"name\"></p>\n"
           "  <p>密码 <input type=\"password\" name=\"pass\"></p>\n"
           "  <p><input type=\"submit\" value=\"登录\"></p>\n"
           "</form>\n";
    out += kPageEnd;
    return out;
}

QByteArray DemoCatalog::homePage(const QString& account)
{
    // An empty account name means nobody is logged in.
    if (account.isEmpty())
        return visitorHomePage();
    return simplePage(QStringLiteral("试用网"), QStringLiteral("欢迎, %1").arg(account));
}

// A visitor finds the login box on the home page, as on the real site.
QByteArray DemoCatalog::visitorHomePage()
{
    QByteArray out = pageHead(QStringLiteral("试用网"));
    out += QStringLiteral("<p class=\"message\">欢迎光临试用网，请先登录。</p>\n").toUtf8();
    // Uses the same target and field names as the form in loginPage; the two have to change
    // together.
    out += "<form class=\"home-login\" method=\"post\" action=\"/login\">\n"
           "  <input type=\"text\" name=\"name\"> <input type=\"password\" name=\"pass\">\n"
           "  <input type=\"submit\" value=\"登录\">\n"
           "</form>\n";
    out += kPageEnd;
    return out;
}

QByteArray DemoCatalog::simplePage(const QString& title, const QString& text)
{
    QByteArray out = pageHead(title);
    // The text is escaped here, so markup in it would show up literally, and homePage can pass the
    // account name as it is.
    out += QStringLiteral("<p class=\"message\">%1</p>\n").arg(html(text)).toUtf8();
    out += kPageEnd;
    return out;
}
