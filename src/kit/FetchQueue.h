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
// browsers' norm); the rest wait their turn in the order asked. Each request's time limit starts when
// it goes out, not while it waits. Answers arrive through the event loop, never inside get().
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

    // Queues a GET. `done` runs once with the result, unless the queue is cleared or destroyed first.
    // `wanted` is asked when the request's turn comes: false drops it without a request and without `done`.
    void get(const QString& url, Done done, Wanted wanted = {});
    // Forgets every waiting and running request; none of their `done` runs any more.
    void clear();
    // Requests waiting or running.
    int pending() const { return int(m_waiting.size()) + m_running.size(); }
    int running() const { return m_running.size(); }

private:
    struct Job
    {
        QString url;
        QUrl address;
        Done done;
        Wanted wanted;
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

    QNetworkAccessManager* m_manager = nullptr;
    int m_perHost = kDefaultPerHost;
    int m_limitMs = kDefaultLimitMs;
    std::deque<Job> m_waiting;
    QHash<QNetworkReply*, Running> m_running;
    QHash<QString, int> m_perHostRunning;
    bool m_pumpQueued = false;
};
