#include "kit/CommonKor.h"

#include "kit/FetchQueue.h"
#include "kit/TextCut.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// One GET with a queue (and so a network access manager) of its own and a local event loop; ends when
// the reply finishes or the 5000 ms limit passes, with every byte that had arrived by then. Redirects
// are not followed; the status is kept for callers that look at it.
FetchResult fetchOnce(const QString& url)
{
    FetchQueue queue;
    QEventLoop loop;
    FetchResult result;
    queue.get(url, [&](const FetchResult& answer) {
        result = answer;
        loop.quit();
    });
    loop.exec();
    return result;
}

} // namespace

FetchResult CommonKor::fetchUrl(const QString& url)
{
    return fetchOnce(url);
}

FetchQueue* CommonKor::fetchQueue()
{
    if (!m_fetchQueue)
        m_fetchQueue = new FetchQueue(this);
    return m_fetchQueue;
}

QString CommonKor::getUrlHtml(const QString& url)
{
    return fetchOnce(url).text();
}

QPixmap CommonKor::getUrlPixmap(const QString& url)
{
    QPixmap pixmap;
    pixmap.loadFromData(fetchOnce(url).body);
    return pixmap;
}

QString CommonKor::getSubStr(QStringView source, QStringView start, QStringView end)
{
    return TextCut::getSubStr(source, start, end);
}

void CommonKor::waitMsec(int msec)
{
    QElapsedTimer clock;
    clock.start();
    // Sleeps in an event loop between rounds: events keep flowing and no core spins.
    for (qint64 left = msec - clock.elapsed(); left > 0; left = msec - clock.elapsed()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(left));
        if (loop.exec() < 0) {
            // The thread's event loops are being ended (application quit): no loop can run any more,
            // so the rest of the time passes without events instead of in a spinning loop.
            QThread::msleep(quint64(qMax<qint64>(0, msec - clock.elapsed())));
            return;
        }
    }
}
