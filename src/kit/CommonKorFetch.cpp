#include "kit/CommonKor.h"

#include "kit/TextCut.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTableWidgetItem>
#include <QThread>
#include <QTimer>

namespace {

// Longest wait for one page or image.
constexpr int kFetchLimitMs = 5000;

// One GET with a fresh manager and a local event loop; ends when the reply finishes or the limit
// passes, and returns every byte that had arrived by then. Redirects are not followed: a redirect's
// own body is the answer. The HTTP status is not looked at. The manager takes the reply with it,
// and the limit timer stops with this call.
QByteArray fetchBytes(const QString& url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // a coarse timer may end up to 5 % early
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(kFetchLimitMs);
    if (!reply->isFinished())
        loop.exec();
    return reply->readAll();
}

} // namespace

QString CommonKor::getUrlHtml(const QString& url)
{
    QByteArray bytes = fetchBytes(url);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

QPixmap CommonKor::getUrlPixmap(const QString& url)
{
    QPixmap pixmap;
    pixmap.loadFromData(fetchBytes(url));
    return pixmap;
}

QString CommonKor::getSubStr(const QString& source, const QString& start, const QString& end)
{
    return TextCut::getSubStr(source, start, end);
}

void CommonKor::setItemStyle(QTableWidgetItem* item, const QString& text, const QColor& color, bool bold)
{
    QFont font = QApplication::font();
    font.setBold(bold);
    item->setFont(font);
    if (!text.isEmpty())
        item->setText(text);
    item->setForeground(color);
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
