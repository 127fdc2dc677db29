#pragma once

#include <QString>
#include <QStringView>

// The display fields cut out of one product page of the site.
struct ProductDetail
{
    QString geturl;         // the link as given
    QString title;
    QString xiandan_price;  // the price after the page's "下单价" label
    QString huansuan_price; // the detail-counter price
    QString state;          // the caption of the apply button as a visitor sees it
    QString imageurl;
    bool imageFound = false; // false when the page has no details marker (imageurl then untouched)
    // The page has one of a product page's marks (its title, either price, its details marker, the
    // visitor's apply anchor); state is only meaningful then.
    bool recognized = false;

    // Cuts the fields out of the page text fetched for link. A page that is no product page gives
    // empty fields and an empty state; a product page without a visitor's apply anchor "我要抢购".
    static ProductDetail parse(const QString& link, QStringView html);
};
