#include "grab/ListPageParser.h"

#include "kit/TextCut.h"

#include <QDebug>
#include <QStringList>

namespace ListPageParser {

namespace {

const QString kBlockSeparator = QStringLiteral("goodsShow-tit");
const QString kWaitingMark = QStringLiteral("待追加");
const QString kGrabMark = QStringLiteral("我要抢购");
const QString kComingMark = QStringLiteral("即将上线");
const QString kWaitingLinkArea = QStringLiteral("goodsShow-cont-pic");
const QString kLinkArea = QStringLiteral("查看此商品");
const QString kLinkStart = QStringLiteral("href=\"");
const QString kWaitingLinkEnd = QStringLiteral(" tit");
const QString kTagEnd = QStringLiteral("\">");
const QString kAnchorEnd = QStringLiteral("</a>");
const QString kTitleStart = QStringLiteral("title=\"");
const QString kOrderPriceStart = QStringLiteral("下单价：<em>¥");
const QString kEmphasisEnd = QStringLiteral("</em>");
const QString kRemainingStart = QStringLiteral("剩余");
const QString kSpanEnd = QStringLiteral("</span>");
const QString kGrabPriceStart = QStringLiteral("抢购价：<em>¥");
const QString kImageStart = QStringLiteral("class=\"img\" src=\"");
const QString kImageEnd = QStringLiteral("\" alt=");

// The block from the first area marker on; the whole block when the marker is missing.
QString linkArea(const QString& block, const QString& marker)
{
    const int at = block.indexOf(marker);
    return at < 0 ? block : block.mid(at);
}

} // namespace

bool blockPasses(const QString& block, bool waitingMode)
{
    if (waitingMode && block.contains(kWaitingMark))
        return true;
    return block.contains(kGrabMark) || block.contains(kComingMark);
}

QString remainingCopies(const QString& block)
{
    QString text = TextCut::getSubStr(block, kRemainingStart, kSpanEnd);
    text.remove(QStringLiteral("<em>"));
    text.remove(QStringLiteral("</em>"));
    return text.mid(1).trimmed();
}

ListPageResult parse(const QString& page, bool waitingMode, const QSet<QString>& knownLinks)
{
    ListPageResult result;
    QSet<QString> known = knownLinks;
    QStringList blocks = page.split(kBlockSeparator, Qt::KeepEmptyParts);
    if (!blocks.isEmpty())
        blocks.removeFirst();

    for (const QString& block : qAsConst(blocks)) {
        if (block.isEmpty() || !blockPasses(block, waitingMode))
            continue;

        const QString area = linkArea(block, waitingMode ? kWaitingLinkArea : kLinkArea);
        const QString link = TextCut::getSubStr(area, kLinkStart, waitingMode ? kWaitingLinkEnd : kTagEnd);
        if (link.isEmpty())
            continue;
        if (known.contains(link)) {
            qDebug() << "theurl_is_chongfu,soquit" << link;
            result.stoppedAtDuplicate = true;
            break;
        }

        ListProduct product;
        product.link = link;
        product.state = waitingMode ? kWaitingMark : TextCut::getSubStr(area, kTagEnd, kAnchorEnd);
        product.title = TextCut::getSubStr(block, kTitleStart, kTagEnd);
        qDebug() << "state" << product.state;
        qDebug() << "title" << product.title;
        if (product.title.isEmpty())
            continue;
        product.orderPrice = TextCut::getSubStr(block, kOrderPriceStart, kEmphasisEnd);
        product.remaining = remainingCopies(block);
        product.grabPrice = TextCut::getSubStr(block, kGrabPriceStart, kEmphasisEnd);
        product.imageLink = TextCut::getSubStr(block, kImageStart, kImageEnd);

        known.insert(link);
        result.products.append(product);
    }
    return result;
}

} // namespace ListPageParser
