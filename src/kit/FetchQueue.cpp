#include "kit/FetchQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <iterator>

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

void FetchQueue::get(const QString& url, Done done, Wanted wanted, quint64 tag)
{
    Job job;
    job.url = url;
    job.address = QUrl(url, QUrl::TolerantMode);
    job.host = hostKey(job.address);
    job.done = std::move(done);
    job.wanted = std::move(wanted);
    job.tag = tag;
    m_hosts[job.host].waiting.push_back(std::move(job));
    ++m_waitingCount;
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
    m_hosts.clear();
    m_waitingCount = 0;
    const QList<QNetworkReply*> replies = m_running.keys();
    for (QNetworkReply* reply : replies)
        drop(reply);
}

void FetchQueue::withdraw(quint64 tag)
{
    if (tag == 0)
        return;
    const QStringList hosts = m_hosts.keys();
    for (const QString& key : hosts) {
        std::deque<Job>& waiting = m_hosts[key].waiting;
        const auto kept
            = std::remove_if(waiting.begin(), waiting.end(), [tag](const Job& job) { return job.tag == tag; });
        m_waitingCount -= int(std::distance(kept, waiting.end()));
        waiting.erase(kept, waiting.end());
    }
    QList<QNetworkReply*> replies;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        if (it->job.tag == tag)
            replies << it.key();
    }
    for (QNetworkReply* reply : replies)
        drop(reply);
    for (const QString& key : hosts)
        forgetIfIdle(key);
    pump();
}

void FetchQueue::drop(QNetworkReply* reply)
{
    auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    const QString host = it->job.host;
    m_running.erase(it);
    auto line = m_hosts.find(host);
    if (line != m_hosts.end())
        --line->running;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void FetchQueue::forgetIfIdle(const QString& host)
{
    auto line = m_hosts.find(host);
    if (line != m_hosts.end() && line->waiting.empty() && line->running <= 0)
        m_hosts.erase(line);
}

void FetchQueue::pump()
{
    // Each host with room starts its next jobs in order; a host without room costs one look, and a job
    // is asked whether it is still wanted only when it would go out.
    const QStringList hosts = m_hosts.keys();
    for (const QString& key : hosts) {
        for (;;) {
            // Looked up again each time: a job's `wanted` may queue or withdraw requests.
            auto line = m_hosts.find(key);
            if (line == m_hosts.end() || line->waiting.empty() || line->running >= m_perHost)
                break;
            Job job = std::move(line->waiting.front());
            line->waiting.pop_front();
            --m_waitingCount;
            if (job.wanted && !job.wanted())
                continue;
            launch(std::move(job));
        }
        forgetIfIdle(key);
    }
}

void FetchQueue::launch(Job job)
{
    QNetworkRequest request(job.address);
    // Redirects are not followed: a redirect's own body is the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_manager->get(request);
    ++m_hosts[job.host].running;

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
    auto line = m_hosts.find(running.job.host);
    if (line != m_hosts.end())
        --line->running;
    forgetIfIdle(running.job.host);

    FetchResult result;
    result.url = running.job.url;
    // Every byte that had arrived by now, also when the time ran out.
    result.body = reply->readAll();
    result.timedOut = running.timedOut;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        result.contentLength = length.toLongLong();
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty())
        result.location = reply->url().resolved(QUrl::fromEncoded(location)).toString();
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
