#pragma once

#include "kit/FetchResult.h"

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
// Pictures asked for meanwhile go through the same queue and count in the progress. Widget-free.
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

    explicit ListPageCollector(FetchQueue* queue, QObject* parent = nullptr);

    // Starts a collection of these addresses, in this order. A running one is stopped first.
    void start(const QStringList& pageUrls);
    // Starts a collection and waits (the window stays live) until it has finished, is stopped, or the
    // window closes; pages are handed over by pageReady meanwhile. False when it did not finish.
    bool collect(const QStringList& pageUrls);
    // Asks for a picture while the collection runs; `done` gets its bytes (empty when it could not be
    // fetched). `wanted` is asked when its turn comes: false drops it (its row went meanwhile).
    void fetchPicture(
        const QString& url, std::function<void(const QByteArray&)> done, std::function<bool()> wanted = {});
    // Ends the collection here: nothing more is handed over or finished, and its pages and pictures
    // that have not come are withdrawn from the queue (those waiting never go out).
    void stop();

    bool isRunning() const { return m_running; }
    Progress progress() const { return m_progress; }
    // Pages that came back (bytes without an error status) so far.
    int pagesCameBack() const { return m_cameBack; }
    // The first page, in page order, that could not be fetched; unset when every page so far came back.
    std::optional<FetchResult> firstFailure() const { return m_firstFailure; }

signals:
    // Page `index` (0-based, in the order given) with its answer; in page order, each exactly once.
    void pageReady(int index, const FetchResult& page);
    void progressChanged();
    // Every page was handed over and every picture asked for is done.
    void finished();
    // A running collection was stopped before it finished.
    void stopped();

private:
    void pageArrived(quint64 run, int index, const FetchResult& page);
    void handOver();
    void checkFinished();

    FetchQueue* m_queue;
    quint64 m_run = 0; // answers of an earlier run are told apart by this
    quint64 m_tag = 0; // this run's requests in the queue
    bool m_running = false;
    bool m_handingOver = false;
    QList<std::optional<FetchResult>> m_pages;
    int m_nextToHand = 0;
    int m_cameBack = 0;
    std::optional<FetchResult> m_firstFailure;
    Progress m_progress;
};
