/*
 * Sends one notice as an HTTP request and reports how it ended as an Outcome. send() fills the
 * templates, checks the address, then issues a GET or POST with a timer attached to the reply.
 * Success, network failure and time limit all end in the reply's finished() handler, which lowers
 * m_pending, chooses the failure text and calls `done`. An address that fails the check makes no
 * request and is reported through a queued call instead.
 */
#include "run/PhoneNoticeSender.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// The reason in the program's words: the network layer's own error text names the whole address.
QString networkFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到这个网站");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("安全连接（https）没有建立");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("网站没有回答就断开了连接");
    default:
        break;
    }
    // The enum's key stands in for the error text, as in 网络错误（TimeoutError）; a value without a key
    // is shown as its number.
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return QStringLiteral("网络错误（%1）").arg(name ? QString::fromLatin1(name) : QString::number(int(error)));
}

// Why the filled address cannot be sent; empty when it can.
QString addressFault(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("网址应以 https:// 开头");
    if (!address.isValid() || address.host().isEmpty())
        return QStringLiteral("不是可以打开的网址");
    return QString();
}

} // namespace

PhoneNoticeSender::PhoneNoticeSender(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{ }

PhoneNoticeSender::~PhoneNoticeSender()
{
    // Requests still out end here without calling anybody back.
    const QList<QNetworkReply*> replies = m_manager->findChildren<QNetworkReply*>();
    // abort() emits finished() at once, so the handler is disconnected first; otherwise it would
    // call `done` during destruction. The replies are found as children of the manager that made
    // them.
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
    }
}

QString PhoneNoticeSender::timedOutText() const
{
    // A limit of 5000 reads as 5 秒, while 1500 is given in milliseconds because whole seconds
    // would cut it to 1.
    if (m_limitMs % 1000 == 0)
        return QStringLiteral("%1 秒内没有应答").arg(m_limitMs / 1000);
    return QStringLiteral("%1 毫秒内没有应答").arg(m_limitMs);
}

bool PhoneNoticeSender::send(
    const QString& urlTemplate, const QString& bodyTemplate, const PhoneNoticeFields& fields, Done done)
{
    if (urlTemplate.trimmed().isEmpty())
        return false;
    const QUrl address(PhoneNoticeTemplate::fillUrl(urlTemplate, fields), QUrl::TolerantMode);
    const QString fault = addressFault(address);
    if (!fault.isEmpty()) {
        Outcome outcome;
        outcome.failure = fault;
        // Queued with the sender as context: `done` runs after send() has returned, and is dropped
        // if the sender is destroyed before then. m_pending is not touched, as no request is out.
        QMetaObject::invokeMethod(
            this,
            [done, outcome] {
                if (done)
                    done(outcome);
            },
            Qt::QueuedConnection);
        return true;
    }

    QNetworkRequest request(address);
    QNetworkReply* reply = nullptr;
    if (bodyTemplate.trimmed().isEmpty()) {
        reply = m_manager->get(request);
    } else {
        const PhoneNoticeTemplate::Body body = PhoneNoticeTemplate::fillBody(bodyTemplate, fields);
        request.setHeader(QNetworkRequest::ContentTypeHeader, body.contentType);
        reply = m_manager->post(request, body.data);
    }
    ++m_pending;

    // Shared by both handlers, which outlive this call. An aborted reply reports only a cancelled
    // operation, so the flag is what tells a time limit apart.
    auto timedOut = std::make_shared<bool>(false);
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    // The flag must be set before abort(), because the finished() handler runs inside that call
    // and reads it.
    connect(limit, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, limit, timedOut, done] {
        --m_pending;
        limit->stop();
        Outcome outcome;
        outcome.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The order matters: a timed-out reply may already carry a status, and Qt also sets
        // error() for statuses such as 404, which should be told by their number.
        if (*timedOut)
            outcome.failure = timedOutText();
        else if (outcome.httpStatus >= 400)
            outcome.failure = QStringLiteral("网站回答错误 %1").arg(outcome.httpStatus);
        else if (reply->error() != QNetworkReply::NoError)
            outcome.failure = networkFailure(reply->error());
        else
            outcome.sent = true;
        // Deleted later because this handler runs inside the reply's own signal; the timer is its
        // child and goes with it.
        reply->deleteLater();
        if (done)
            done(outcome);
    });
    limit->start(m_limitMs);
    return true;
}
