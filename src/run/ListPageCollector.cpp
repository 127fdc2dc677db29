/*
 * Fetches a list of pages in parallel and hands them over in page order, with the pictures asked
 * for meanwhile. start() asks for every page; pageArrived() either schedules another ask() or
 * stores the answer in its slot, and handOver() emits the slots from m_nextToHand up to the first
 * gap. The run number captured by each request and retry makes answers of an ended collection fall
 * away. checkFinished() ends the collection once no page and no picture is outstanding.
 */
#include "run/ListPageCollector.h"

#include "kit/AppShutdown.h"
#include "kit/FetchQueue.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

ListPageCollector::ListPageCollector(FetchQueue* queue, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
{
    // Nothing more is asked for or handed over once the window closes.
    AppShutdown::onClosing(this, [this] { stop(); });
}

void ListPageCollector::start(const QStringList& pageUrls)
{
    stop();
    // Raised here as well as in stop(), because stop() returns early when nothing runs.
    const quint64 run = ++m_run;
    m_tag = m_queue->newTag();
    m_running = true;
    m_urls = pageUrls;
    m_pages = QList<std::optional<FetchResult>>(pageUrls.size());
    m_tries = QList<int>(pageUrls.size(), 0);
    m_misses.clear();
    m_nextToHand = 0;
    m_cameBack = 0;
    m_firstFailure.reset();
    m_progress = Progress();
    m_progress.pagesTotal = pageUrls.size();
    for (int index = 0; index < pageUrls.size(); ++index)
        ask(run, index);
    emit progressChanged();
    // With an empty address list no answer will ever come, so finished() is emitted from here.
    checkFinished();
}

void ListPageCollector::ask(quint64 run, int index)
{
    if (run != m_run || !m_running || index >= m_urls.size())
        return;
    // Counted when asked, so pageArrived() reads how many tries have been made, the current one
    // included.
    ++m_tries[index];
    QPointer<ListPageCollector> self(this);
    m_queue->get(
        m_urls.at(index),
        [self, run, index](const FetchResult& page) {
            if (self)
                self->pageArrived(run, index, page);
        },
        {}, m_tag);
}

void ListPageCollector::fetchPicture(
    const QString& url, std::function<void(const QByteArray&)> done, std::function<bool()> wanted)
{
    const quint64 run = m_run;
    ++m_progress.picturesTotal;
    if (!m_running) {
        // Nothing is counted or handed over after a stop: no request either.
        emit progressChanged();
        return;
    }
    QPointer<ListPageCollector> self(this);
    // Counts the picture as done, but only for the run that asked for it; false tells the caller
    // to drop the result.
    auto count = [self, run] {
        if (!self || self->m_run != run || !self->m_running)
            return false;
        ++self->m_progress.picturesDone;
        emit self->progressChanged();
        return true;
    };
    m_queue->get(
        url,
        [self, count, done](const FetchResult& picture) {
            if (!count())
                return;
            if (done)
                done(picture.body);
            // `done` is foreign code and may have destroyed the collector, hence the second look
            // at `self`.
            if (self)
                self->checkFinished();
        },
        [self, count, wanted] {
            if (!wanted || wanted())
                return true;
            // A picture nobody waits for any more is done without a request.
            if (count())
                QMetaObject::invokeMethod(self, &ListPageCollector::checkFinished, Qt::QueuedConnection);
            // The check above is queued, so finished() is not emitted from inside the queue's call
            // to this function.
            return false;
        },
        m_tag);
    emit progressChanged();
}

void ListPageCollector::stop()
{
    if (!m_running)
        return;
    // Makes answers and retry timers already under way stale, even if a new collection starts
    // before they fire.
    ++m_run;
    m_running = false;
    m_pages.clear();
    m_queue->withdraw(m_tag);
    emit stopped();
}

void ListPageCollector::pageArrived(quint64 run, int index, const FetchResult& page)
{
    if (run != m_run || !m_running || index >= m_pages.size())
        return;
    const WholePage::Verdict verdict = WholePage::check(page);
    if (verdict != WholePage::Verdict::Whole && m_tries.at(index) < kTries && WholePage::worthRetry(page, verdict)) {
        // With 1000 ms the pause is 1000 << 0 = 1000 after the first try and 1000 << 1 = 2000
        // after the second; the third answer is stored whatever its verdict.
        const int pause = m_firstRetryMs << (m_tries.at(index) - 1);
        qDebug() << "list_page_retry" << page.url << WholePage::reason(page, verdict) << pause;
        // A stop or a new collection meanwhile makes the run stale: nothing is asked then.
        QTimer::singleShot(pause, this, [this, run, index] { ask(run, index); });
        return;
    }
    m_pages[index] = page;
    ++m_progress.pagesDone;
    emit progressChanged();
    handOver();
}

void ListPageCollector::handOver()
{
    // A page handler that waits in an event loop may let later answers in: they are handed over by
    // the loop below, never out of turn.
    if (m_handingOver)
        return;
    m_handingOver = true;
    QPointer<ListPageCollector> self(this);
    const quint64 run = m_run;
    while (m_running && run == m_run && m_nextToHand < m_pages.size() && m_pages.at(m_nextToHand)) {
        const int index = m_nextToHand++;
        // Moved out to a local: a handler that calls stop() clears m_pages, and the reference
        // passed to the signal must outlive that.
        const FetchResult page = *std::exchange(m_pages[index], std::nullopt);
        const WholePage::Verdict verdict = WholePage::check(page);
        const bool whole = verdict == WholePage::Verdict::Whole;
        if (whole) {
            ++m_cameBack;
        } else {
            m_misses.append({index, page, verdict});
            if (!m_firstFailure)
                m_firstFailure = page;
        }
        emit pageReady(index, page, whole);
        // If a handler destroyed the collector, even resetting m_handingOver would touch freed
        // memory.
        if (!self)
            return;
    }
    m_handingOver = false;
    checkFinished();
}

void ListPageCollector::checkFinished()
{
    // While pages are being handed over the end must wait, since the handler of the last page may
    // still ask for pictures.
    if (!m_running || m_handingOver || m_nextToHand < m_pages.size())
        return;
    if (m_progress.picturesDone < m_progress.picturesTotal)
        return;
    // Cleared before the signal, so a slot may call start() at once without stopped() being
    // emitted for this collection.
    m_running = false;
    emit finished();
}
