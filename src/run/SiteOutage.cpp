/*
 * Deals with a site that stops answering, in two stages. holdBack() collects failed outcomes until
 * there are enough in a row, and takeHeldBack() hands them over and ends the streak. waitForSite()
 * then keeps its caller in a local event loop and probes one address until the site answers or the
 * stop function returns true. The time of the streak's first failure passes from the first stage
 * to the second as the start of the outage.
 */
#include "run/SiteOutage.h"

#include "kit/Clock.h"
#include "kit/FetchQueue.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// How often a wait looks at its stop request and its countdown.
constexpr int kTickMs = 200;

} // namespace

SiteOutage::SiteOutage(QObject* parent)
    : QObject(parent)
{ }

bool SiteOutage::holdBack(const HeldOutcome& held)
{
    // Only the first failure of a streak sets the place to resume from and the start time; later
    // ones just add to the count.
    if (m_held.isEmpty()) {
        m_streakPass = held.pass;
        m_streakPosition = held.position;
        m_streakSince = Clock::now();
    }
    m_held.append(held);
    return m_held.size() >= kFailuresInARow;
}

QList<SiteOutage::HeldOutcome> SiteOutage::takeHeldBack()
{
    QList<HeldOutcome> held;
    // The swap leaves the list empty, so the next failure starts a new streak. Pass and position
    // stay, which keeps resumePosition() usable afterwards.
    held.swap(m_held);
    return held;
}

int SiteOutage::resumePosition(int pass) const
{
    return m_streakPass == pass ? m_streakPosition : 0;
}

int SiteOutage::probeDelayMs(qint64 outageMs, int previousMs)
{
    if (outageMs < kQuickProbesMs)
        return kQuickProbeDelayMs;
    // A previous delay below the first slow one, such as zero, moves up to it; from there each
    // delay doubles until the cap.
    if (previousMs < kSlowProbeFirstMs)
        return kSlowProbeFirstMs;
    return qMin(previousMs * 2, kSlowProbeMaxMs);
}

QString SiteOutage::waitText(const QString& reason, int secondsLeft)
{
    if (secondsLeft <= 0)
        return QStringLiteral("网站无法访问（%1），正在重试").arg(reason);
    return QStringLiteral("网站无法访问（%1），%2 秒后重试").arg(reason).arg(secondsLeft);
}

QString SiteOutage::probeFailure(const FetchResult& probe)
{
    // An empty result means the site is back: 503 gives "HTTP 503", while 404 gives nothing and
    // ends the wait.
    if (probe.httpStatus >= 500)
        return QStringLiteral("HTTP %1").arg(probe.httpStatus);
    // Any status below 500 is the site answering, a visitor's page or an error of the page alike.
    if (probe.httpStatus > 0)
        return QString();
    switch (probe.failure()) {
    case FetchResult::Failure::Refused:
        return QStringLiteral("连接被拒绝");
    case FetchResult::Failure::TimedOut:
        return QStringLiteral("没有应答");
    case FetchResult::Failure::HostNotFound:
        return QStringLiteral("找不到网站");
    default:
        return QStringLiteral("连接被中断");
    }
}

SiteOutage::WaitEnd SiteOutage::waitForSite(
    const QString& probeUrl, const QString& firstReason, const std::function<bool()>& stop)
{
    QPointer<SiteOutage> self(this);
    // Without a streak before it, the outage starts now. The stored time is cleared so that a
    // later wait cannot take it over.
    const QDateTime since = m_streakSince.isValid() ? m_streakSince : Clock::now();
    m_streakSince = QDateTime();
    QString reason = firstReason;
    m_waiting = true;
    qDebug().noquote() << "site_outage_start" << reason << probeUrl;
    emit started(reason, since, probeUrl);
    if (!self)
        return WaitEnd::Abandoned;

    // Everything the wait uses lives here, not in the watch: the watch may go during the loop.
    struct State
    {
        bool probing = false;
        bool back = false;
        bool stopped = false;
        int delayMs = 0;
        QString shown;
    };
    auto state = std::make_shared<State>();
    QElapsedTimer outage;
    outage.start();
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    state->delayMs = probeDelayMs(0, 0);

    QEventLoop loop;
    FetchQueue probes;
    probes.setPerHostLimit(1);
    QTimer tick;
    tick.setInterval(kTickMs);
    auto show = [&](int secondsLeft) {
        const QString text = waitText(reason, secondsLeft);
        // Ticks come about five times a second but the text changes once, so repeats are dropped.
        if (text == state->shown || !self)
            return;
        state->shown = text;
        emit waiting(text);
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Tested before the probing flag, so a stop takes effect within about one tick even while
        // a probe is unanswered.
        if (!self || stop()) {
            state->stopped = true;
            loop.quit();
            return;
        }
        if (state->probing)
            return;
        const qint64 left = state->delayMs - sinceProbe.elapsed();
        if (left > 0) {
            // Rounds up: 1001 ms left shows 2 and 1 ms shows 1, which leaves 0 for the retry
            // itself.
            show(int((left + 999) / 1000));
            return;
        }
        // Set before get(), or a callback run from inside that call would have its reset
        // overwritten and no further probe would go out.
        state->probing = true;
        show(0);
        probes.get(probeUrl, [&, state](const FetchResult& probe) {
            state->probing = false;
            const QString failure = probeFailure(probe);
            if (failure.isEmpty()) {
                state->back = true;
                loop.quit();
                return;
            }
            reason = failure;
            state->delayMs = probeDelayMs(outage.elapsed(), state->delayMs);
            // Counting restarts when the answer is in, so a slow probe does not eat into the next
            // pause.
            sinceProbe.restart();
        });
    });
    show(int((state->delayMs + 999) / 1000));
    tick.start();
    loop.exec();
    tick.stop();
    // A stop can come while a probe is out, and its callback refers to locals of this call, so the
    // queue is cleared before they go.
    probes.clear();
    if (!self)
        return WaitEnd::Abandoned;
    // Cleared before ended() goes out, so its receivers find the wait over. They may delete the
    // watch too, hence one more test after the signal.
    m_waiting = false;
    qDebug().noquote() << "site_outage_end" << (state->back ? "back" : "stopped") << reason << outage.elapsed();
    emit ended(since, Clock::now(), reason, state->back);
    if (!self)
        return WaitEnd::Abandoned;
    return state->back ? WaitEnd::SiteBack : WaitEnd::Stopped;
}
