#pragma once

#include "kit/TextCut.h"

#include <QList>
#include <QString>
#include <QStringList>

// The cutting rules of a list page, written out with the marker cut, as the tests' own reference for
// what the demo site's list pages must give. The program's parser lives with the grabbing page.
namespace ListCutRules {

struct Fields
{
    QString link, state, title, orderPrice, remaining, grabPrice, image;
};

inline QString cut(const QString& source, const QString& start, const QString& end)
{
    return TextCut::getSubStr(source, start, end);
}

// One block: false when the block is filtered out or has no link or title.
inline bool cutBlock(const QString& block, bool waitingMode, Fields* out)
{
    if (block.isEmpty())
        return false;
    if (waitingMode ? !block.contains(QStringLiteral("待追加"))
                    : !block.contains(QStringLiteral("我要抢购")) && !block.contains(QStringLiteral("即将上线")))
        return false;
    const QString areaMarker = waitingMode ? QStringLiteral("goodsShow-cont-pic") : QStringLiteral("查看此商品");
    const int at = block.indexOf(areaMarker);
    const QString area = at >= 0 ? block.mid(at) : block;
    Fields f;
    f.link = cut(area, QStringLiteral("href=\""), waitingMode ? QStringLiteral(" tit") : QStringLiteral("\">")).trimmed();
    if (f.link.isEmpty())
        return false;
    f.state = waitingMode ? QStringLiteral("待追加") : cut(area, QStringLiteral("\">"), QStringLiteral("</a>"));
    f.title = cut(block, QStringLiteral("title=\""), QStringLiteral("\">"));
    if (f.title.isEmpty())
        return false;
    f.orderPrice = cut(block, QStringLiteral("下单价：<em>¥"), QStringLiteral("</em>"));
    QString remaining = cut(block, QStringLiteral("剩余"), QStringLiteral("</span>"));
    remaining.remove(QStringLiteral("<em>"));
    remaining.remove(QStringLiteral("</em>"));
    f.remaining = remaining.mid(1).trimmed();
    f.grabPrice = cut(block, QStringLiteral("抢购价：<em>¥"), QStringLiteral("</em>"));
    f.image = cut(block, QStringLiteral("class=\"img\" src=\""), QStringLiteral("\" alt="));
    *out = f;
    return true;
}

// A whole page: blocks after each separator, in page order.
inline QList<Fields> cutPage(const QString& page, bool waitingMode)
{
    QList<Fields> result;
    const QStringList blocks = page.split(QStringLiteral("goodsShow-tit"));
    for (int i = 1; i < blocks.size(); ++i) {
        Fields f;
        if (cutBlock(blocks[i], waitingMode, &f))
            result << f;
    }
    return result;
}

} // namespace ListCutRules
