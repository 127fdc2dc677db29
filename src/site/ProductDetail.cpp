#include "site/ProductDetail.h"

#include "kit/TextCut.h"

ProductDetail ProductDetail::parse(const QString& link, QStringView html)
{
    ProductDetail detail;
    detail.geturl = link;
    detail.title = TextCut::getSubStr(html, u"target\" title=\"", u"\">");
    detail.xiandan_price = TextCut::getSubStr(html, u"下单价<em class=\"font-highlight\">", u"</em>");
    detail.huansuan_price = TextCut::getSubStr(html, u"Detail-HXJ-num font-highlight\">", u"</span>");

    // The picture and the button are searched in a text that only gets shorter, so a login anchor
    // before the details marker does not count.
    QStringView rest = html;
    const qsizetype details = rest.indexOf(u"点击查看商品详情");
    if (details >= 0) {
        rest = rest.mid(details);
        detail.imageurl = TextCut::getSubStr(rest, u"img src=\"", u"\" width");
        detail.imageFound = true;
    }
    // Any one of a product page's marks is enough: a changed page may have lost one of them.
    detail.recognized = detail.imageFound || !detail.title.isEmpty() || !detail.xiandan_price.isEmpty()
        || !detail.huansuan_price.isEmpty() || rest.contains(u"lick=\"showLogin");
    if (!detail.recognized)
        return detail;
    const qsizetype anchor = rest.indexOf(u"lick=\"showLogin");
    if (anchor < 0) {
        detail.state = QStringLiteral("我要抢购");
    } else {
        rest = rest.mid(anchor);
        detail.state = TextCut::getSubStr(rest, u">", u"<");
    }
    return detail;
}
