#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The made-up products of the demo site and the HTML of its pages. Built once, read-only afterwards,
// so the server thread and the caller's thread may read it without a lock.
struct DemoProduct
{
    int id = 0;
    QString category;     // category code, e.g. "clnz"
    int rank = 0; // place within its category, 0 first
    QString title;
    QString shop;
    int orderPriceCents = 0;
    int grabPriceCents = 0;
    int remaining = 0;    // copies left
    int hits = 0;         // popularity
    int days = 0;         // how long the activity runs
    QString listState;    // 我要抢购, 即将上线, 活动结束 or 待追加
    QString caption;      // default caption of the product page's apply button
};

class DemoCatalog
{
public:
    static constexpr int kDefaultProducts = 600;

    // `products` spread evenly over the ten categories (the first ones get one more when it does not
    // divide), each category's products numbered one after the other as in the default catalogue.
    explicit DemoCatalog(int products = kDefaultProducts);

    static const QStringList& categoryCodes(); // the eleven codes, "list" first
    static QString priceText(int cents);       // 1290 -> "12.90"

    static constexpr int kProductsPerPage = 20;
    // The default catalogue lists at most three pages per list; a larger one lists all of its pages,
    // so that a long collection finds every product.
    static constexpr int kPages = 3;
    int pageLimit() const;

    const QList<DemoProduct>& products() const { return m_products; }
    const DemoProduct* product(int id) const;
    QList<int> ids() const;

    // The products of one list in its order; empty for an unknown code.
    // way: default|time|hits|price|num, order: asc|desc, waiting: only products waiting for additions.
    QList<const DemoProduct*> list(const QString& code, const QString& way, const QString& order,
                                   bool waiting) const;

    // Pages. base is the site's own address, e.g. "http://127.0.0.1:8080", without a trailing slash.
    static QByteArray listPage(const QString& base, const QString& heading,
                               const QList<const DemoProduct*>& products, int page, int pageCount);
    static QByteArray listBlock(const QString& base, const DemoProduct& product);
    static QByteArray productPage(const QString& base, const DemoProduct& product, const QString& caption,
                                  bool loggedIn);
    static QByteArray loginPage(const QString& error);
    static QByteArray homePage(const QString& account);
    static QByteArray visitorHomePage();
    static QByteArray simplePage(const QString& title, const QString& text);

private:
    QList<DemoProduct> m_products;
};
