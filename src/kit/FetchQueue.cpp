#include "kit/FetchQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

FetchQueue::FetchQueue(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{ }

FetchQueue::~FetchQueue()
{
    clear();
}

void FetchQueue::setPerHostLimit(int requests)
{
    m_perHost = qMax(1, requests);
    pump();
}

QString FetchQueue::hostKey(const QUrl& address)
{
    return address.scheme() + QLatin1String("://") + address.host() + QLatin1Char(':')
        + QString::number(address.port(address.scheme() == QLatin1String("https") ? 443 : 80));
}

void FetchQueue::get(const QString& url, Done done, Wanted wanted)
{
    Job job;
    job.url = url;
    job.address = QUrl(url, QUrl::TolerantMode);
    job.done = std::move(done);
    job.wanted = std::move(wanted);
    m_waiting.push_back(std::move(job));
    // Started from the event loop, so that `done` never runs inside get() and the caller's state is
    // complete before any answer is handled.
    if (!m_pumpQueued) {
        m_pumpQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pumpQueued = false;
                pump();
            },
            Qt::QueuedConnection);
    }
}

void FetchQueue::clear()
{
    m_waiting.clear();
    const QList<QNetworkReply*> replies = m_running.keys();
    m_running.clear();
    m_perHostRunning.clear();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void FetchQueue::pump()
{
    // One pass over the waiting jobs in order: each goes out when its host has room.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->wanted && !it->wanted()) {
            it = m_waiting.erase(it);
            continue;
        }
        const QString host = hostKey(it->address);
        if (m_perHostRunning.value(host) >= m_perHost) {
            ++it;
            continue;
        }
        Job job = std::move(*it);
        it = m_waiting.erase(it);
        launch(std::move(job));
    }
}

void FetchQueue::launch(Job job)
{
    QNetworkRequest request(job.address);
    // Redirects are not followed: a redirect's own body is the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_manager->get(request);
    ++m_perHostRunning[hostKey(job.address)];

    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer); // a coarse timer may end up to 5 % early
    connect(limit, &QTimer::timeout, this, [this, reply] {
        auto it = m_running.find(reply);
        if (it == m_running.end())
            return;
        it->timedOut = true;
        finish(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    Running running;
    running.job = std::move(job);
    running.limit = limit;
    m_running.insert(reply, std::move(running));
    limit->start(m_limitMs);
}

void FetchQueue::finish(QNetworkReply* reply)
{
    auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    Running running = std::move(*it);
    m_running.erase(it);
    const QString host = hostKey(running.job.address);
    if (--m_perHostRunning[host] <= 0)
        m_perHostRunning.remove(host);

    FetchResult result;
    result.url = running.job.url;
    // Every byte that had arrived by now, also when the time ran out.
    result.body = reply->readAll();
    result.timedOut = running.timedOut;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!running.timedOut) {
        result.networkError = int(reply->error());
        if (reply->error() != QNetworkReply::NoError)
            result.errorText = reply->errorString();
    }
    reply->disconnect(this);
    running.limit->stop();
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();

    // The next request goes out before this answer is handled: the handler may wait in an event loop.
    pump();
    QPointer<FetchQueue> self(this);
    if (running.job.done)
        running.job.done(result);
    if (self)
        pump();
}
