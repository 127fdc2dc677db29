#pragma once

#include "kit/FetchResult.h"
#include "site/WholePage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FetchQueue;

// One collection of list pages: every page is asked for at once (within the fetch queue's bound per
// host), and the answers are handed over strictly in page order, each as soon as it and all pages
// before it are there, so that whoever cuts them sees the pages as a one-by-one collection would.
// Pictures asked for meanwhile go through the same queue and count in the progress. A page that does
// not come whole is asked for again a few times, after a growing pause, before it counts as missing.
// Widget-free.
class ListPageCollector : public QObject
{
    Q_OBJECT

public:
    struct Progress
    {
        int pagesDone = 0;
        int pagesTotal = 0;
        int picturesDone = 0;
        int picturesTotal = 0;
    };

    // Tries of one page: the first and two more, 1 s and then 2 s after the one before (a site that
    // drops pages under load often answers a moment later; more tries would only add to its load).
    static constexpr int kTries = 3;
    static constexpr int kFirstRetryMs = 1000;

    // A page that did not come whole after its last try.
    struct Miss
    {
        int index = 0; // in the order given
        FetchResult page;
        WholePage::Verdict verdict = WholePage::Verdict::Failed;
    };

    explicit ListPageCollector(FetchQueue* queue, QObject* parent = nullptr);
    // The pause before a retry, 0 for every try (tests that want no waiting).
    void setFirstRetryMs(int ms) { m_firstRetryMs = ms; }

    // Starts a collection of these addresses, in this order. A running one is stopped first.
    void start(const QStringList& pageUrls);
    // Asks for a picture while the collection runs; `done` gets its bytes (empty when it could not be
    // fetched). `wanted` is asked when its turn comes: false drops it (its row went meanwhile).
    void fetchPicture(
        const QString& url, std::function<void(const QByteArray&)> done, std::function<bool()> wanted = {});
    // Ends the collection here: nothing more is handed over or finished, and its pages and pictures
    // that have not come are withdrawn from the queue (those waiting never go out).
    void stop();

    bool isRunning() const { return m_running; }
    Progress progress() const { return m_progress; }
    // Pages handed over whole so far.
    int pagesCameBack() const { return m_cameBack; }
    // The first page, in page order, that did not come whole; unset when every page so far came whole.
    std::optional<FetchResult> firstFailure() const { return m_firstFailure; }
    // The pages handed over so far that did not come whole, in page order.
    const QList<Miss>& misses() const { return m_misses; }

signals:
    // Page `index` (0-based, in the order given) with its last answer; in page order, each exactly
    // once. `whole`: the page came whole and may be read.
    void pageReady(int index, const FetchResult& page, bool whole);
    void progressChanged();
    // Every page was handed over and every picture asked for is done.
    void finished();
    // A running collection was stopped before it finished.
    void stopped();

private:
    void ask(quint64 run, int index);
    void pageArrived(quint64 run, int index, const FetchResult& page);
    void handOver();
    void checkFinished();

    FetchQueue* m_queue;
    quint64 m_run = 0; // answers of an earlier run are told apart by this
    quint64 m_tag = 0; // this run's requests in the queue
    bool m_running = false;
    bool m_handingOver = false;
    QStringList m_urls;
    QList<std::optional<FetchResult>> m_pages;
    QList<int> m_tries;
    QList<Miss> m_misses;
    int m_firstRetryMs = kFirstRetryMs;
    int m_nextToHand = 0;
    int m_cameBack = 0;
    std::optional<FetchResult> m_firstFailure;
    Progress m_progress;
};
