/*
 * Tells one product's failed applies from a site that is down, and holds the run on a timer until
 * a probe shows the site back. Failures gather through holdBack; a streak can then be tested with
 * one request (check), and a hold runs from begin through tick, which counts down and sends a
 * probe, to probeAnswered, which ends the hold or sets the next delay. Checks and holds share one
 * request queue, so starting a hold drops a check under way, and a check asked for during a hold
 * does nothing.
 */
#include "run/SiteOutage.h"

#include "kit/Clock.h"
#include "kit/FetchQueue.h"
#include "site/ApplyButton.h"
#include "site/WholePage.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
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

bool SiteOutage::holdBack(const HeldOutcome& held, int products)
{
    // The first outcome held sets where and when the streak began. takeHeldBack empties the list
    // but leaves these values, so resumePosition and begin can still use them afterwards.
    if (m_held.isEmpty()) {
        m_streakPass = held.pass;
        m_streakPosition = held.position;
        m_streakSince = held.began.isValid() ? held.began : Clock::now();
    }
    m_held.append(held);
    // One product failing again and again is that product's trouble, however often it fails.
    QSet<QString> links;
    for (const HeldOutcome& one : qAsConst(m_held))
        links.insert(one.row.link);
    // With 10 products three different links complete a streak, with 2 products two do, and a
    // count of 0 is taken as 1.
    return int(links.size()) >= qBound(1, products, kFailuresInARow);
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
    // The quick delay applies for the first 120 s whatever the previous wait was. After that a
    // previous 1000 ms gives 2000, then 4000, 8000, 16000 and 30000, where the cap cuts 32000.
    if (outageMs < kQuickProbesMs)
        return kQuickProbeDelayMs;
    if (previousMs < kSlowProbeFirstMs)
        return kSlowProbeFirstMs;
    return qMin(previousMs * 2, kSlowProbeMaxMs);
}

int SiteOutage::buttonProbeDelayMs(int previousMs)
{
    // begin passes 0 to get the first delay; the waits then run 5, 10, 20, 40 and 60 seconds.
    if (previousMs < kButtonProbeFirstMs)
        return kButtonProbeFirstMs;
    return qMin(previousMs * 2, kButtonProbeMaxMs);
}

QString SiteOutage::waitText(const QString& reason, int secondsLeft)
{
    if (secondsLeft <= 0)
        return QStringLiteral("网站无法访问（%1），正在重试").arg(reason);
    return QStringLiteral("网站无法访问（%1），%2 秒后重试").arg(reason).arg(secondsLeft);
}

QString SiteOutage::buttonWaitText(int secondsLeft)
{
    if (secondsLeft <= 0)
        return QStringLiteral("商品页里找不到申请按钮：网站可能改版或正在维护，正在重试");
    return QStringLiteral("商品页里找不到申请按钮：网站可能改版或正在维护，%1 秒后重试").arg(secondsLeft);
}

QString SiteOutage::probeFailure(const FetchResult& probe)
{
    if (probe.httpStatus >= 500)
        return QStringLiteral("HTTP %1").arg(probe.httpStatus);
    // An error of the page or a redirect elsewhere is the site answering on purpose; a page that
    // was meant to come counts only when it came whole.
    if (probe.httpStatus > 0) {
        const WholePage::Verdict verdict = WholePage::check(probe);
        if (probe.httpStatus >= 400 || verdict == WholePage::Verdict::Whole
            || verdict == WholePage::Verdict::Redirected)
            return QString();
        if (verdict == WholePage::Verdict::Failed)
            return QStringLiteral("没有完整收到");
        return WholePage::reason(probe, verdict);
    }
    // Reached only without an HTTP status. Every branch returns some text, because an empty result
    // would tell the callers that the site answered.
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

bool SiteOutage::buttonBack(const FetchResult& probe)
{
    return probe.httpStatus < 300 && WholePage::check(probe) == WholePage::Verdict::Whole
        && ApplyButton::inPage(probe.body);
}

void SiteOutage::check(const QString& url)
{
    if (m_checking || m_waiting)
        return;
    m_checking = true;
    const quint64 check = ++m_check;
    qDebug().noquote() << "site_check" << url;
    m_probes->get(url, [this, check](const FetchResult& answer) { checkAnswered(check, answer); });
}

void SiteOutage::cancelCheck()
{
    if (!m_checking)
        return;
    m_checking = false;
    // A new number turns away a late answer even when another check has started by then and
    // m_checking is true again.
    ++m_check;
    m_probes->clear();
}

void SiteOutage::checkAnswered(quint64 check, const FetchResult& answer)
{
    if (!m_checking || check != m_check)
        return;
    // Cleared before the signal, so a listener of checked() can start another check or a hold at
    // once.
    m_checking = false;
    const QString failure = probeFailure(answer);
    qDebug().noquote() << "site_check_answer" << (failure.isEmpty() ? QStringLiteral("whole") : failure);
    emit checked(failure);
}

void SiteOutage::startWaiting(const QString& probeUrl, const QString& reason)
{
    begin(Kind::Unreachable, probeUrl, reason);
}

void SiteOutage::startButtonWait(const QString& productUrl)
{
    // A hold for a missing button counts from now, not from failed applies of an earlier streak.
    m_streakSince = QDateTime();
    begin(Kind::NoButton, productUrl, QString());
}

void SiteOutage::begin(Kind kind, const QString& probeUrl, const QString& reason)
{
    // The old hold ends first, so its ended() goes out before the started() of the new one.
    if (m_waiting)
        stopWaiting();
    cancelCheck();
    m_kind = kind;
    m_since = m_streakSince.isValid() ? m_streakSince : Clock::now();
    m_streakSince = QDateTime();
    m_reason = reason;
    m_probeUrl = probeUrl;
    m_waiting = true;
    ++m_wait;
    m_probing = false;
    // Forgetting the last text lets the first countdown be emitted even if it reads the same as
    // the previous hold's.
    m_shown.clear();
    m_outage.start();
    m_sinceProbe.start();
    m_delayMs = kind == Kind::NoButton ? buttonProbeDelayMs(0) : probeDelayMs(0, 0);
    qDebug().noquote() << (kind == Kind::NoButton ? "site_button_wait_start" : "site_outage_start") << reason
                       << probeUrl;
    emit started(reason, m_since, probeUrl);
    if (!m_waiting)
        return; // stopped by a listener of started()
    // Rounded up: 1 to 1000 ms left shows 1 second, so 0 appears only when a probe goes out.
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
    const QString text = m_kind == Kind::NoButton ? buttonWaitText(secondsLeft) : waitText(m_reason, secondsLeft);
    // Ticks come every 200 ms but the text changes once a second; without this the same line would
    // be emitted several times.
    if (text == m_shown)
        return;
    m_shown = text;
    emit waiting(text);
}

void SiteOutage::tick()
{
    // The timer keeps running while a probe is out, and this keeps a second one from being sent.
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
    if (m_kind == Kind::NoButton) {
        if (buttonBack(probe)) {
            end(true);
            return;
        }
        m_delayMs = buttonProbeDelayMs(m_delayMs);
        // The delay counts from the answer, not from the sending: a probe that took 3 s followed
        // by a 1 s delay puts at least 4 s between two requests.
        m_sinceProbe.restart();
        return;
    }
    const QString failure = probeFailure(probe);
    if (failure.isEmpty()) {
        end(true);
        return;
    }
    m_reason = failure;
    // The length of the whole outage decides between quick and slow probes, so m_outage is not
    // restarted here as m_sinceProbe is.
    m_delayMs = probeDelayMs(m_outage.elapsed(), m_delayMs);
    m_sinceProbe.restart();
}

void SiteOutage::end(bool siteBack)
{
    m_tick->stop();
    m_probes->clear();
    // The state is reset before ended() goes out, so a listener sees no hold and may begin a new
    // one. It also makes probeAnswered ignore an answer that still arrives.
    m_waiting = false;
    m_probing = false;
    qDebug().noquote() << "site_outage_end" << (siteBack ? "back" : "stopped") << m_reason << m_outage.elapsed();
    emit ended(m_since, Clock::now(), m_reason, siteBack);
}
