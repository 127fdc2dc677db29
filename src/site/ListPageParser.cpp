/*
 * Walks a list page from separator to separator and turns the blocks that pass the filter into
 * products. parse() asks blockPasses() first, then cuts the link, which decides whether the block
 * is skipped or the whole page ends there, and only then reads the other fields. The page is
 * viewed in place, so its text must outlive the call; the results own their strings.
 */
#include "site/ListPageParser.h"

#include "kit/ProductLog.h"
#include "kit/TextCut.h"

#include <QDebug>

namespace ListPageParser {

namespace {

const TextCut::Marker kBlockSeparator(u"goodsShow-tit");
const TextCut::Marker kWaitingMark(u"待追加");
const TextCut::Marker kGrabMark(u"我要抢购");
const TextCut::Marker kComingMark(u"即将上线");
const TextCut::Marker kWaitingLinkArea(u"goodsShow-cont-pic");
const TextCut::Marker kLinkArea(u"查看此商品");
const TextCut::Marker kLinkStart(u"href=\"");
const TextCut::Marker kWaitingLinkEnd(u" tit");
const TextCut::Marker kTagEnd(u"\">");
const TextCut::Marker kAnchorEnd(u"</a>");
const TextCut::Marker kTitleStart(u"title=\"");
const TextCut::Marker kOrderPriceStart(u"下单价：<em>¥");
const TextCut::Marker kEmphasisEnd(u"</em>");
const TextCut::Marker kRemainingStart(u"剩余");
const TextCut::Marker kSpanEnd(u"</span>");
const TextCut::Marker kGrabPriceStart(u"抢购价：<em>¥");
const TextCut::Marker kImageStart(u"class=\"img\" src=\"");
const TextCut::Marker kImageEnd(u"\" alt=");

// The block from the first area marker on; the whole block when the marker is missing.
QStringView linkArea(QStringView block, const TextCut::Marker& marker)
{
    // Starting at the marker keeps an earlier href in the same block from being taken for the
    // product's link.
    const qsizetype at = marker.in(block);
    return at < 0 ? block : block.mid(at);
}

} // namespace

bool blockPasses(QStringView block, bool waitingMode)
{
    if (waitingMode && kWaitingMark.in(block) >= 0)
        return true;
    return kGrabMark.in(block) >= 0 || kComingMark.in(block) >= 0;
}

QString remainingCopies(QStringView block)
{
    // For "剩余：<em>5</em></span>" the cut gives "：<em>5</em>", then "：5", then "5". The tags go
    // first so that the colon is the first character even when a tag stands before it. A missing
    // count stays empty.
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
    qsizetype at = kBlockSeparator.in(page);
    while (at >= 0) {
        const qsizetype from = at + kBlockSeparator.size();
        // The next separator is looked up before any continue, so a skipped block still moves the
        // loop on. When none is left, the block runs to the end of the page.
        at = kBlockSeparator.in(page, from);
        const QStringView block = at < 0 ? page.mid(from) : page.mid(from, at - from);
        if (block.isEmpty() || !blockPasses(block, waitingMode))
            continue;

        const QStringView area = linkArea(block, waitingMode ? kWaitingLinkArea : kLinkArea);
        QString link = TextCut::getSubStr(area, kLinkStart, waitingMode ? kWaitingLinkEnd : kTagEnd);
        if (link.isEmpty())
            continue;
        // A known link ends the page instead of skipping one block; the products read before it
        // stay in the result.
        if (knownLinks.contains(link) || found.contains(link)) {
            qDebug() << "theurl_is_chongfu,soquit" << link;
            result.stoppedAtDuplicate = true;
            break;
        }

        ListProduct product;
        // In waiting mode the state is the mark itself, even for a block let through by the grab
        // or coming mark. Otherwise it is the text of the link.
        product.state = waitingMode ? kWaitingMark.text() : TextCut::getSubStr(area, kTagEnd, kAnchorEnd);
        product.title = TextCut::getSubStr(block, kTitleStart, kTagEnd);
        qCDebug(lcProductLines) << "state" << product.state;
        qCDebug(lcProductLines) << "title" << product.title;
        // A block without a title is dropped before its link is noted, so a later block with the
        // same link can still be taken.
        if (product.title.isEmpty())
            continue;
        product.orderPrice = TextCut::getSubStr(block, kOrderPriceStart, kEmphasisEnd);
        product.remaining = remainingCopies(block);
        product.grabPrice = TextCut::getSubStr(block, kGrabPriceStart, kEmphasisEnd);
        product.imageLink = TextCut::getSubStr(block, kImageStart, kImageEnd);

        // The link is copied into the set before it is moved into the product, as it must not be
        // read after the move.
        found.insert(link);
        product.link = std::move(link);
        result.products.append(std::move(product));
    }
    return result;
}

} // namespace ListPageParser
