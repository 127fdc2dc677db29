/*
 * Sorts a finished HTTP GET into one failure kind and words that kind in Chinese for the user.
 */
#include "kit/FetchResult.h"

#include <QNetworkReply>

FetchResult::Failure FetchResult::failure() const
{
    // An error status is checked before the body, so a 404 that came with an error page counts as
    // HttpError, not as a page.
    if (httpStatus >= 400)
        return Failure::HttpError;
    // Bytes outrank the time limit: a page with part of its body received before the time ran out
    // still counts as None.
    if (!body.isEmpty())
        return Failure::None;
    if (timedOut)
        return Failure::TimedOut;
    // Reached only with no bytes and no time-out, so NoError here means an answer that was blank.
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::NoError:
        return Failure::Empty;
    case QNetworkReply::ConnectionRefusedError:
        return Failure::Refused;
    case QNetworkReply::HostNotFoundError:
        return Failure::HostNotFound;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return Failure::BadAddress;
    default:
        return Failure::NetworkError;
    }
}

QString FetchResult::failureReason() const
{
    switch (failure()) {
    case Failure::None:
        return QString();
    case Failure::TimedOut:
        return QStringLiteral("5 秒内没有应答");
    case Failure::Refused:
        return QStringLiteral("连接被拒绝");
    case Failure::HostNotFound:
        return QStringLiteral("找不到这个网站");
    case Failure::HttpError:
        return QStringLiteral("网站回答错误 %1").arg(httpStatus);
    case Failure::Empty:
        return QStringLiteral("网站回答了空白内容");
    case Failure::BadAddress:
        return QStringLiteral("不是可以打开的网址");
    case Failure::NetworkError:
        break;
    }
    return QStringLiteral("网络错误（%1）").arg(errorText);
}

QString FetchResult::text() const
{
    // Without a zero byte indexOf() gives -1 and the whole body is decoded.
    const int zero = body.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? body.left(zero) : body);
}
