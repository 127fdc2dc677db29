#pragma once

#include "kit/FetchResult.h"

#include <QList>
#include <QString>

// Whether a fetched page arrived whole: an answer can come back with bytes and still be no page
// (cut off, redirected, junk). Pages that are not whole are not read.
namespace WholePage {

enum class Verdict {
    Whole,
    Failed, // no answer or an error status (FetchResult::failure())
    Cut, // the answer ended early: fewer bytes than announced, a broken connection, the time limit, or no page end
    RedirectLoop, // a redirect back to the same address
    Redirected, // a redirect elsewhere; the page itself did not come
    Unreadable, // bytes that are no HTML page
};

Verdict check(const FetchResult& page);

// Whether asking again may help: not for a deliberate answer (4xx, a redirect, a bad address).
bool worthRetry(const FetchResult& page, Verdict verdict);

// Why the page is missing, in a few words for the user ("HTTP 503", "跳转循环"); empty when it is whole.
QString reason(const FetchResult& page, Verdict verdict);

// A page that did not come whole: its number on the site and why.
struct Miss
{
    int pageNumber = 0;
    Verdict verdict = Verdict::Whole;
    QString reason;
};

// The end line of a collection with missing pages, pages with the same verdict and reason together:
// "采集完毕：共 32 个商品；第 2、5 页无法打开（HTTP 503）".
QString collectionEndLine(int products, const QList<Miss>& misses);

} // namespace WholePage
