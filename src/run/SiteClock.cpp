#include "run/SiteClock.h"

#include "kit/Clock.h"

#include <QDebug>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A window this narrow is good enough: the offset is then at most 20 ms off.
constexpr qint64 kTargetWidthMs = 40;
// Machine clock readings are whole milliseconds: one more on each side.
constexpr qint64 kReadingSlackMs = 1;
// Slow answers tried before giving up on the site's clock.
constexpr int kMaxSlowAnswers = 3;
// The machine's clock moved this far from the steady one since the measurement: it was set, and
// the offset follows it. Below it the two readings differ by rounding and the clocks' slow drift.
constexpr qint64 kMachineMovedMs = 20;

} // namespace

SiteClock::SiteClock(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_probeTimer(new QTimer(this))
{
    m_probeTimer->setSingleShot(true);
    m_probeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_probeTimer, &QTimer::timeout, this, &SiteClock::sendProbe);
}

void SiteClock::setProbeUrl(const QUrl& url)
{
    m_url = url;
}

QUrl SiteClock::probeUrlFromLoginUrl(const QString& loginUrl)
{
    QUrl url(loginUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    url.setPath(QStringLiteral("/"));
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url;
}

void SiteClock::setLimits(int answerTimeoutMs, int slowRoundTripMs, int maxAnswers)
{
    m_answerTimeoutMs = qMax(1, answerTimeoutMs);
    m_slowRoundTripMs = qMax(1, slowRoundTripMs);
    m_maxAnswers = qMax(1, maxAnswers);
}

qint64 SiteClock::steadyNowMs()
{
    return Clock::steadyMs();
}

qint64 SiteClock::offsetMs() const
{
    if (!m_hasOffset)
        return 0;
    const qint64 machineMinusSteady = Clock::machineMinusSteadyMs();
    if (qAbs(machineMinusSteady - m_machineMinusSteadyMs) > kMachineMovedMs)
        return m_offsetMs - machineMinusSteady;
    return m_offsetMs - m_machineMinusSteadyMs;
}

qint64 SiteClock::siteNowMs() const
{
    if (!m_hasOffset)
        return Clock::nowMs();
    return steadyNowMs() + m_offsetMs;
}

QDateTime SiteClock::siteNow() const
{
    return QDateTime::fromMSecsSinceEpoch(siteNowMs());
}

QString SiteClock::offsetText() const
{
    if (m_hasOffset) {
        const qint64 offset = offsetMs();
        return QStringLiteral("网站时间 比本机 %1 %2 毫秒")
            .arg(offset >= 0 ? QStringLiteral("快") : QStringLiteral("慢"))
            .arg(qAbs(offset));
    }
    switch (m_source) {
    case Source::NoDateHeader:
        return QStringLiteral("网站回应中没有时间，按本机时间计时");
    case Source::Slow:
        return QStringLiteral("网站回应太慢，按本机时间计时");
    case Source::NoAnswer:
        return QStringLiteral("网站没有回应，按本机时间计时");
    case Source::Unmeasured:
    case Source::Site:
        break;
    }
    return m_measuring ? QStringLiteral("正在校对网站时间…") : QStringLiteral("未校对网站时间，按本机时间计时");
}

QDateTime SiteClock::parseHttpDate(const QByteArray& text)
{
    const QString value = QString::fromLatin1(text).simplified();
    // The preferred form and the two obsolete ones HTTP still allows.
    static const QStringList formats = {QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"),
        QStringLiteral("dddd, dd-MMM-yy hh:mm:ss 'GMT'"), QStringLiteral("ddd MMM d hh:mm:ss yyyy")};
    for (const QString& format : formats) {
        QDateTime time = QLocale::c().toDateTime(value, format);
        if (time.isValid()) {
            if (time.date().year() < 1970)
                time = time.addYears(100); // two-digit years
            time.setTimeSpec(Qt::UTC);
            return time;
        }
    }
    return QDateTime();
}

void SiteClock::measure()
{
    if (m_measuring)
        return;
    m_measuring = true;
    m_answers = 0;
    m_dated = 0;
    m_undated = 0;
    m_slow = 0;
    m_low = 0;
    m_high = 0;
    m_lastRoundTripMs = 0;
    if (!m_url.isValid()) {
        if (!m_hasOffset)
            m_source = Source::NoAnswer;
        finish();
        return;
    }
    sendProbe();
}

void SiteClock::sendProbe()
{
    ++m_answers;
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(m_answerTimeoutMs);
    const qint64 sentMs = steadyNowMs();
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Only the head matters: the Date header is read as soon as it arrives. The body is left to
    // finish, so the connection can be used again.
    auto done = std::make_shared<bool>(false);
    auto onHead = [this, reply, sentMs, done] {
        if (*done)
            return;
        *done = true;
        probeFinished(reply, sentMs);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, onHead);
    connect(reply, &QNetworkReply::finished, this, onHead);
}

void SiteClock::probeFinished(QNetworkReply* reply, qint64 sentMs)
{
    const qint64 receivedMs = steadyNowMs();
    const qint64 roundTrip = receivedMs - sentMs;
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QByteArray dateText = reply->rawHeader("Date");

    if (!answered) {
        qDebug() << "site_clock_no_answer" << reply->errorString();
        if (!m_hasOffset && m_dated == 0)
            m_source = Source::NoAnswer;
        finish();
        return;
    }
    const QDateTime date = parseHttpDate(dateText);
    if (!date.isValid()) {
        if (!m_hasOffset && m_dated == 0)
            m_source = Source::NoDateHeader;
        finish();
        return;
    }
    if (roundTrip > m_slowRoundTripMs) {
        ++m_slow;
        if (m_slow >= kMaxSlowAnswers || m_answers >= m_maxAnswers) {
            if (!m_hasOffset && m_dated == 0)
                m_source = Source::Slow;
            finish();
        } else {
            sendProbe();
        }
        return;
    }

    // The site wrote its date at some moment between sending and receiving, and cut it to the second:
    // date <= moment + offset < date + 1000.
    const qint64 siteMs = date.toMSecsSinceEpoch();
    const qint64 low = siteMs - receivedMs - kReadingSlackMs;
    const qint64 high = siteMs + 1000 - sentMs + kReadingSlackMs;
    if (m_dated == 0 || qMax(m_low, low) >= qMin(m_high, high)) {
        // First answer, or the site's clock jumped: start again from this answer.
        m_low = low;
        m_high = high;
    } else {
        m_low = qMax(m_low, low);
        m_high = qMin(m_high, high);
    }
    ++m_dated;
    m_lastRoundTripMs = roundTrip;

    if (m_high - m_low <= kTargetWidthMs || m_answers >= m_maxAnswers)
        finish();
    else
        scheduleNextProbe();
}

void SiteClock::scheduleNextProbe()
{
    // The next answer should be written when, by the middle of the window, the site's next second
    // begins: its date then tells on which side of the middle the offset lies.
    const qint64 middle = (m_low + m_high) / 2;
    const qint64 halfTrip = m_lastRoundTripMs / 2;
    const qint64 now = steadyNowMs();
    const qint64 earliestSite = now + middle + halfTrip + 5;
    const qint64 boundarySite = (earliestSite + 999) / 1000 * 1000;
    const qint64 sendAt = boundarySite - middle - halfTrip;
    m_probeTimer->start(int(qBound<qint64>(qint64(0), sendAt - now, qint64(2000))));
}

void SiteClock::finish()
{
    if (m_dated > 0) {
        const qint64 offset = (m_low + m_high) / 2;
        const qint64 uncertainty = (m_high - m_low + 1) / 2;
        // A measurement that ended wide (its later answers too slow) does not replace a narrower one,
        // unless the two disagree: then the site's clock has moved and the new one counts.
        const bool agrees = m_hasOffset && m_low < m_offsetMs + m_uncertaintyMs && m_offsetMs - m_uncertaintyMs < m_high;
        qint64 machineMinusSteady = Clock::machineMinusSteadyMs();
        if (agrees && uncertainty > m_uncertaintyMs) {
            // Kept as it was, read as before unless the machine's clock has been set since.
            if (qAbs(machineMinusSteady - m_machineMinusSteadyMs) <= kMachineMovedMs)
                machineMinusSteady = m_machineMinusSteadyMs;
            qDebug() << "site_clock_kept" << m_offsetMs - machineMinusSteady << m_uncertaintyMs << "over"
                     << offset - machineMinusSteady << uncertainty;
        } else {
            m_offsetMs = offset;
            m_uncertaintyMs = uncertainty;
            qDebug() << "site_clock_offset" << m_offsetMs - machineMinusSteady << m_uncertaintyMs << m_dated;
        }
        // From here on the machine's clock is read against the steady one as it is now.
        m_machineMinusSteadyMs = machineMinusSteady;
        m_hasOffset = true;
        m_source = Source::Site;
    }
    m_measuring = false;
    emit measured();
}
