#include "run/SiteOutage.h"

#include "kit/Clock.h"
#include "kit/FetchQueue.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// How often a wait looks at its stop request and its countdown.
constexpr int kTickMs = 200;

} // namespace

SiteOutage::SiteOutage(QObject* parent)
    : QObject(parent)
    , m_probes(new FetchQueue(this))
    , m_tick(new QTimer(this))
{
    m_probes->setPerHostLimit(1);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &SiteOutage::tick);
}

bool SiteOutage::holdBack(const HeldOutcome& held)
{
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

void SiteOutage::startWaiting(const QString& probeUrl, const QString& reason)
{
    if (m_waiting)
        stopWaiting();
    m_since = m_streakSince.isValid() ? m_streakSince : Clock::now();
    m_streakSince = QDateTime();
    m_reason = reason;
    m_probeUrl = probeUrl;
    m_waiting = true;
    ++m_wait;
    m_probing = false;
    m_shown.clear();
    m_outage.start();
    m_sinceProbe.start();
    m_delayMs = probeDelayMs(0, 0);
    qDebug().noquote() << "site_outage_start" << reason << probeUrl;
    emit started(reason, m_since, probeUrl);
    if (!m_waiting)
        return; // stopped by a listener of started()
    show(int((m_delayMs + 999) / 1000));
    m_tick->start();
}

void SiteOutage::stopWaiting()
{
    if (m_waiting)
        end(false);
}

void SiteOutage::show(int secondsLeft)
{
    const QString text = waitText(m_reason, secondsLeft);
    if (text == m_shown)
        return;
    m_shown = text;
    emit waiting(text);
}

void SiteOutage::tick()
{
    if (!m_waiting || m_probing)
        return;
    const qint64 left = m_delayMs - m_sinceProbe.elapsed();
    if (left > 0) {
        show(int((left + 999) / 1000));
        return;
    }
    m_probing = true;
    show(0);
    const quint64 wait = m_wait;
    m_probes->get(m_probeUrl, [this, wait](const FetchResult& probe) { probeAnswered(wait, probe); });
}

void SiteOutage::probeAnswered(quint64 wait, const FetchResult& probe)
{
    if (!m_waiting || wait != m_wait)
        return;
    m_probing = false;
    const QString failure = probeFailure(probe);
    if (failure.isEmpty()) {
        end(true);
        return;
    }
    m_reason = failure;
    m_delayMs = probeDelayMs(m_outage.elapsed(), m_delayMs);
    m_sinceProbe.restart();
}

void SiteOutage::end(bool siteBack)
{
    m_tick->stop();
    m_probes->clear();
    m_waiting = false;
    m_probing = false;
    qDebug().noquote() << "site_outage_end" << (siteBack ? "back" : "stopped") << m_reason << m_outage.elapsed();
    emit ended(m_since, Clock::now(), m_reason, siteBack);
}
