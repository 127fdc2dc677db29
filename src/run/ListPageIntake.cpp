#include "run/ListPageIntake.h"

#include "site/ListPageParser.h"

#include <QDebug>

namespace ListPageIntake {

QList<ProductRow> rows(const QString& page, bool waiting, const QSet<QString>& known)
{
    const ListPageResult result = ListPageParser::parse(page, waiting, known);
    QList<ProductRow> rows;
    rows.reserve(result.products.size());
    for (const ListProduct& product : result.products) {
        // A list page's link is opened in the logged-in browser later: it passes the check a typed
        // link passes (the site's own http(s) addresses only).
        if (!ProductRowModel::isSiteLink(product.link)) {
            qDebug() << "list_link_refused" << product.link;
            continue;
        }
        ProductRow row;
        row.title = product.title;
        row.orderPrice = product.orderPrice;
        row.remaining = product.remaining;
        row.grabPrice = product.grabPrice;
        row.applyState = {QStringLiteral("待申请"), ProductRowModel::collectedColour(), false, QString()};
        row.productState = {product.state, ProductRowModel::collectedColour(), false, QString()};
        row.link = product.link;
        row.imageLink = product.imageLink;
        rows.append(row);
    }
    return rows;
}

} // namespace ListPageIntake
