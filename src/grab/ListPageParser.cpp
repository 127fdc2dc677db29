/*
 * Cuts a list page into product blocks at a fixed marker and reads each product's fields by the
 * text around them, with no HTML parser. A block passes a filter on its state marks, then needs a
 * link and a title to become a product. The first link already known, from the caller or from this
 * page, ends the reading. The markers have to match the site's markup character for character.
 */
#include "grab/ListPageParser.h"

#include "kit/ProductLog.h"
#include "kit/TextCut.h"

#include <QDebug>

namespace ListPageParser {

namespace {

constexpr QStringView kBlockSeparator = u"goodsShow-tit";
constexpr QStringView kWaitingMark = u"待追加";
constexpr QStringView kGrabMark = u"我要抢购";
constexpr QStringView kComingMark = u"即将上线";
constexpr QStringView kWaitingLinkArea = u"goodsShow-cont-pic";
constexpr QStringView kLinkArea = u"查看此商品";
constexpr QStringView kLinkStart = u"href=\"";
constexpr QStringView kWaitingLinkEnd = u" tit";
constexpr QStringView kTagEnd = u"\">";
constexpr QStringView kAnchorEnd = u"</a>";
constexpr QStringView kTitleStart = u"title=\"";
constexpr QStringView kOrderPriceStart = u"下单价：<em>¥";
constexpr QStringView kEmphasisEnd = u"</em>";
constexpr QStringView kRemainingStart = u"剩余";
constexpr QStringView kSpanEnd = u"</span>";
constexpr QStringView kGrabPriceStart = u"抢购价：<em>¥";
constexpr QStringView kImageStart = u"class=\"img\" src=\"";
constexpr QStringView kImageEnd = u"\" alt=";

// The block from the first area marker on; the whole block when the marker is missing.
QStringView linkArea(QStringView block, QStringView marker)
{
    const qsizetype at = block.indexOf(marker);
    return at < 0 ? block : block.mid(at);
}

} // namespace

// Waiting mode widens the filter: blocks with the grab or coming mark pass in both modes, those
// with only the waiting mark just in this one.
bool blockPasses(QStringView block, bool waitingMode)
{
    if (waitingMode && block.contains(kWaitingMark))
        return true;
    return block.contains(kGrabMark) || block.contains(kComingMark);
}

QString remainingCopies(QStringView block)
{
    // What follows the word may hold emphasis tags and starts with one character that is not part
    // of the count. A cut of "：<em>5</em>份" becomes "：5份", then "5份"; an empty cut stays empty.
    QString text = TextCut::getSubStr(block, kRemainingStart, kSpanEnd);
    text.remove(QStringLiteral("<em>"));
    text.remove(QStringLiteral("</em>"));
    text.remove(0, 1);
    return std::move(text).trimmed();
}

ListPageResult parse(QStringView page, bool waitingMode, const QSet<QString>& knownLinks)
{
    ListPageResult result;
    QSet<QString> found;
    // Blocks are the pieces between separators, read in place; what stands before the first one is
    // not a block.
    qsizetype at = page.indexOf(kBlockSeparator);
    while (at >= 0) {
        // The next separator is looked up before any check, so that a skipped block still moves
        // the loop on. The separator has 13 characters: found at 100 and again at 400, it gives
        // the block from 113 to 399. The last block runs to the end of the page.
        const qsizetype from = at + kBlockSeparator.size();
        at = page.indexOf(kBlockSeparator, from);
        const QStringView block = at < 0 ? page.mid(from) : page.mid(from, at - from);
        if (block.isEmpty() || !blockPasses(block, waitingMode))
            continue;

        const QStringView area = linkArea(block, waitingMode ? kWaitingLinkArea : kLinkArea);
        QString link = TextCut::getSubStr(area, kLinkStart, waitingMode ? kWaitingLinkEnd : kTagEnd);
        if (link.isEmpty())
            continue;
        // A repeat stops the page instead of being skipped. Links A, B, A, C give A and B, and C
        // is never looked at; the flag tells the caller why the list is short.
        if (knownLinks.contains(link) || found.contains(link)) {
            qDebug() << "theurl_is_chongfu,soquit" << link;
            result.stoppedAtDuplicate = true;
            break;
        }

        ListProduct product;
        // Waiting mode writes the mark itself as the state; otherwise the state is the text of the
        // link's anchor.
        product.state = waitingMode ? kWaitingMark.toString() : TextCut::getSubStr(area, kTagEnd, kAnchorEnd);
        product.title = TextCut::getSubStr(block, kTitleStart, kTagEnd);
        qCDebug(lcProductLines) << "state" << product.state;
        qCDebug(lcProductLines) << "title" << product.title;
        // Left before the link is noted in found, so an untitled block does not make a later one
        // with the same link a duplicate.
        if (product.title.isEmpty())
            continue;
        product.orderPrice = TextCut::getSubStr(block, kOrderPriceStart, kEmphasisEnd);
        product.remaining = remainingCopies(block);
        product.grabPrice = TextCut::getSubStr(block, kGrabPriceStart, kEmphasisEnd);
        product.imageLink = TextCut::getSubStr(block, kImageStart, kImageEnd);

        // The set takes its copy first, because the move below leaves link without a value to rely
        // on.
        found.insert(link);
        product.link = std::move(link);
        result.products.append(std::move(product));
    }
    return result;
}

} // namespace ListPageParser
