#include "site/WholePage.h"

#include <algorithm>

#include <QStringDecoder>
#include <QUrl>

namespace WholePage {

namespace {

bool sameAddress(const QString& a, const QString& b)
{
    return QUrl(a).adjusted(QUrl::NormalizePathSegments) == QUrl(b).adjusted(QUrl::NormalizePathSegments);
}

// Junk rather than a page: bytes that are not UTF-8 text, or text with no trace of HTML.
bool unreadable(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    if (decoder.hasError() || text.contains(QChar(0)))
        return true;
    return !text.contains(QLatin1String("<html"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("<body"), Qt::CaseInsensitive);
}

} // namespace

Verdict check(const FetchResult& page)
{
    if (page.httpStatus >= 300 && page.httpStatus < 400)
        return sameAddress(page.location, page.url) ? Verdict::RedirectLoop : Verdict::Redirected;
    if (!page.cameBack())
        return Verdict::Failed;
    // Bytes came, but the answer did not end as it should.
    if (page.timedOut || page.networkError != 0)
        return Verdict::Cut;
    if (page.contentLength >= 0 && page.body.size() < page.contentLength)
        return Verdict::Cut;
    if (unreadable(page.body))
        return Verdict::Unreadable;
    // Without a length the end of the connection ends the body: only the page's own end tells a
    // page that was cut there from a whole one.
    if (!page.body.contains("</html>") && !page.body.contains("</HTML>"))
        return Verdict::Cut;
    return Verdict::Whole;
}

bool worthRetry(const FetchResult& page, Verdict verdict)
{
    switch (verdict) {
    case Verdict::Whole:
    case Verdict::RedirectLoop:
    case Verdict::Redirected:
        return false;
    case Verdict::Failed:
        if (page.httpStatus >= 400 && page.httpStatus < 500)
            return false;
        return page.failure() != FetchResult::Failure::BadAddress
            && page.failure() != FetchResult::Failure::HostNotFound;
    case Verdict::Cut:
    case Verdict::Unreadable:
        return true;
    }
    return false;
}

QString reason(const FetchResult& page, Verdict verdict)
{
    switch (verdict) {
    case Verdict::Whole:
        return QString();
    case Verdict::Failed:
        if (page.failure() == FetchResult::Failure::HttpError)
            return QStringLiteral("HTTP %1").arg(page.httpStatus);
        return page.failureReason();
    case Verdict::Cut:
        return QStringLiteral("没有完整收到");
    case Verdict::RedirectLoop:
        return QStringLiteral("跳转循环");
    case Verdict::Redirected:
        return QStringLiteral("被转到 %1").arg(page.location);
    case Verdict::Unreadable:
        return QStringLiteral("页面无法识别");
    }
    return QString();
}

namespace {

// "2、5、7-146": a run of three or more pages in a row as its first and last.
QString pageList(const QList<int>& pages)
{
    QStringList items;
    for (qsizetype at = 0; at < pages.size();) {
        qsizetype end = at;
        while (end + 1 < pages.size() && pages.at(end + 1) == pages.at(end) + 1)
            ++end;
        if (end - at >= 2) {
            items << QStringLiteral("%1-%2").arg(pages.at(at)).arg(pages.at(end));
        } else {
            for (qsizetype one = at; one <= end; ++one)
                items << QString::number(pages.at(one));
        }
        at = end + 1;
    }
    return items.join(QStringLiteral("、"));
}

} // namespace

QString collectionEndLine(int products, const QList<Miss>& misses)
{
    // One part per kind and reason, in the order they first appear.
    QList<QPair<QString, QList<int>>> parts;
    for (const Miss& miss : misses) {
        QString words;
        switch (miss.verdict) {
        case Verdict::Whole:
            continue;
        case Verdict::Cut:
        case Verdict::Unreadable:
            words = miss.reason;
            break;
        case Verdict::Failed:
        case Verdict::RedirectLoop:
        case Verdict::Redirected:
            words = QStringLiteral("无法打开（%1）").arg(miss.reason);
            break;
        }
        auto part = std::find_if(parts.begin(), parts.end(), [&words](const auto& p) { return p.first == words; });
        if (part == parts.end())
            parts.append({words, {miss.pageNumber}});
        else
            part->second.append(miss.pageNumber);
    }
    QString line = QStringLiteral("采集完毕：共 %1 个商品").arg(products);
    for (const auto& part : parts)
        line += QStringLiteral("；第 %1 页%2").arg(pageList(part.second), part.first);
    return line;
}

} // namespace WholePage
