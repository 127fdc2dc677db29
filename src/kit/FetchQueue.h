#pragma once

#include "kit/FetchResult.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Plain HTTP GETs through one network access manager, at most a few at a time to one host (the
// browsers' norm); the rest wait their turn in the order asked, in one line per host, so that starting
// the next request costs the same with ten or ten thousand waiting. Each request's time limit starts
// when it goes out, not while it waits. Answers arrive through the event loop, never inside get().
class FetchQueue : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const FetchResult&)>;
    using Wanted = std::function<bool()>;

    static constexpr int kDefaultPerHost = 6;
    static constexpr int kDefaultLimitMs = 5000;

    explicit FetchQueue(QObject* parent = nullptr);
    ~FetchQueue() override;

    // 1 fetches one request after the other.
    void setPerHostLimit(int requests);
    int perHostLimit() const { return m_perHost; }
    void setTimeLimit(int ms) { m_limitMs = ms; }

    // Queues a GET. `done` runs once with the result, unless the queue is cleared or destroyed first,
    // or its tag is withdrawn. `wanted` is asked when the request's turn comes: false drops it without
    // a request and without `done`. `tag` (from newTag(), 0 for none) groups requests for withdraw().
    void get(const QString& url, Done done, Wanted wanted = {}, quint64 tag = 0);
    // A tag no request has yet.
    quint64 newTag() { return ++m_lastTag; }
    // Forgets the waiting and running requests of this tag; none of them goes out or runs its `done`
    // any more, and the room they took is free for the others.
    void withdraw(quint64 tag);
    // Forgets every waiting and running request; none of their `done` runs any more.
    void clear();
    // Requests waiting or running.
    int pending() const { return m_waitingCount + int(m_running.size()); }
    int running() const { return int(m_running.size()); }

private:
    struct Job
    {
        QString url;
        QUrl address;
        QString host;
        Done done;
        Wanted wanted;
        quint64 tag = 0;
    };
    // One host's line: its waiting jobs in the order asked and its requests in flight.
    struct Host
    {
        std::deque<Job> waiting;
        int running = 0;
    };
    struct Running
    {
        Job job;
        QTimer* limit = nullptr;
        bool timedOut = false;
    };

    static QString hostKey(const QUrl& address);
    void pump();
    void launch(Job job);
    void finish(QNetworkReply* reply);
    void drop(QNetworkReply* reply);
    void forgetIfIdle(const QString& host);

    QNetworkAccessManager* m_manager = nullptr;
    int m_perHost = kDefaultPerHost;
    int m_limitMs = kDefaultLimitMs;
    QHash<QString, Host> m_hosts; // hosts with jobs waiting or running
    int m_waitingCount = 0;
    QHash<QNetworkReply*, Running> m_running;
    quint64 m_lastTag = 0;
    bool m_pumpQueued = false;
};
