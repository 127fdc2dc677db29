/*
 * Pulls the title, two prices, picture address and button caption out of a product page's HTML by
 * cutting text between fixed markers. Title and prices are looked for in the whole page. The
 * picture comes before the button because each search shortens the text the next one sees.
 */
#include "grab/ProductDetail.h"

#include "kit/TextCut.h"

ProductDetail ProductDetail::parse(const QString& link, const QString& html)
{
    ProductDetail detail;
    detail.geturl = link;
    detail.title = TextCut::getSubStr(html, QStringLiteral("target\" title=\""), QStringLiteral("\">")).trimmed();
    detail.xiandan_price = TextCut::getSubStr(html, QStringLiteral("下单价<em class=\"font-highlight\">"),
                                              QStringLiteral("</em>"))
                               .trimmed();
    detail.huansuan_price = TextCut::getSubStr(html, QStringLiteral("Detail-HXJ-num font-highlight\">"),
                                               QStringLiteral("</span>"))
                                .trimmed();

    // The picture and the button are searched in a text that only gets shorter, so a login anchor
    // before the details marker does not count.
    QString rest = html;
    const int details = rest.indexOf(QStringLiteral("点击查看商品详情"));
    // Without the details marker the text stays whole, so the anchor search below then covers the
    // entire page.
    if (details >= 0) {
        rest = rest.mid(details);
        detail.imageurl = TextCut::getSubStr(rest, QStringLiteral("img src=\""), QStringLiteral("\" width")).trimmed();
        detail.imageFound = true;
    }
    const int anchor = rest.indexOf(QStringLiteral("lick=\"showLogin"));
    if (anchor < 0) {
        detail.state = QStringLiteral("我要抢购");
    } else {
        rest = rest.mid(anchor);
        // The text now starts inside the anchor's tag, so ">" ends that tag and the caption runs
        // up to the next "<".
        detail.state = TextCut::getSubStr(rest, QStringLiteral(">"), QStringLiteral("<")).trimmed();
    }
    return detail;
}
