#include "run/TimedStart.h"

#include "kit/Clock.h"
#include "run/DueSoon.h"
#include "run/SiteClock.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

namespace {

// From this close to the start on, the precise timer waits for the exact moment.
constexpr qint64 kPreciseSpanMs = 2000;
// Far from the start the countdown looks again at least this often (a clock measured anew moves it).
constexpr qint64 kLongestSleepMs = 30000;
// The site's clock is measured again this often while more than kRefreshUntilMs are left.
constexpr int kRefreshEveryMs = 60000;
constexpr qint64 kRefreshUntilMs = 15000;
// The machine's clock moved this much more (or less) than the steady one between two looks: it was set.
constexpr qint64 kJumpMs = 2000;
// A look this much later than the second asked for: the machine slept (or was stopped).
constexpr qint64 kSleepGapMs = 60000;
// Past the time by more than this after a sleep, the start is not made.
constexpr qint64 kLateStartMs = 10000;

qint64 machineNowMs()
{
    return Clock::nowMs();
}

} // namespace

TimedStart::ParsedTime TimedStart::parseTime(const QString& text)
{
    ParsedTime parsed;
    QString value = text.trimmed();
    value.replace(QChar(0xFF1A), QLatin1Char(':')); // full-width colon of Chinese input methods
    if (value.isEmpty()) {
        parsed.error = QStringLiteral("请先输入定时抢购的时间，格式为 时:分:秒，例如 10:00:00");
        return parsed;
    }
    // Hours, minutes and seconds may each have one digit and the seconds may be missing: "9:5" is
    // read as 09:05:00. The form alone lets "25:00" through, so the ranges are checked below
    // before a QTime is built.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) {
        parsed.error = QStringLiteral("时间格式不对，请按 时:分:秒 输入，例如 10:00:00");
        return parsed;
    }
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int second = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    if (hour > 23 || minute > 59 || second > 59) {
        parsed.error = QStringLiteral("时间超出范围：时为0到23，分和秒为0到59");
        return parsed;
    }
    parsed.ok = true;
    parsed.time = QTime(hour, minute, second);
    return parsed;
}

TimedStart::TimedStart(SiteClock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_wake(new QTimer(this))
    , m_display(new QTimer(this))
    , m_refresh(new QTimer(this))
    , m_dueSoon(new DueSoon(this))
{
    connect(m_dueSoon, &DueSoon::due, this, &TimedStart::dueSoon);
    m_wake->setSingleShot(true);
    connect(m_wake, &QTimer::timeout, this, &TimedStart::reschedule);
    m_display->setInterval(1000);
    connect(m_display, &QTimer::timeout, this, &TimedStart::tick);
    m_refresh->setInterval(kRefreshEveryMs);
    connect(m_refresh, &QTimer::timeout, this, &TimedStart::refreshClock);
    connect(m_clock, &SiteClock::measured, this, [this] {
        if (!m_active)
            return;
        m_waitingForClock = false;
        // Far from the time (a refresh is made only then) the day follows the clock as now measured.
        decideDay();
        reschedule();
        emit changed();
    });
}

bool TimedStart::start(const QString& text, QString* error)
{
    const ParsedTime parsed = parseTime(text);
    if (!parsed.ok) {
        if (error)
            *error = parsed.error;
        return false;
    }
    m_time = parsed.time;
    m_active = true;
    m_wasCancelled = false;
    m_setAtSteadyMs = Clock::steadyMs();
    m_steadyAtWatch = m_setAtSteadyMs;
    m_machineAtWatch = machineNowMs();
    m_slept = false;
    // Until the site's clock is measured the day is the machine's guess and nothing fires.
    decideDay();
    m_waitingForClock = true;
    m_wake->stop();
    m_dueSoon->clear();
    qDebug() << "timed_start" << target().toString(Qt::ISODate) << m_clock->offsetMs();
    m_display->start();
    m_refresh->start();
    if (!m_clock->isMeasuring())
        m_clock->measure();
    emit changed();
    return true;
}

void TimedStart::decideDay()
{
    const QDateTime siteWhenSet = QDateTime::fromMSecsSinceEpoch(m_clock->siteMsAtSteady(m_setAtSteadyMs));
    QDateTime target(siteWhenSet.date(), m_time);
    m_tomorrow = target <= siteWhenSet;
    if (m_tomorrow)
        target = target.addDays(1);
    if (m_targetSiteMs != target.toMSecsSinceEpoch() && !m_waitingForClock)
        qDebug() << "timed_start_moved" << target.toString(Qt::ISODate) << m_clock->offsetMs();
    m_targetSiteMs = target.toMSecsSinceEpoch();
}

void TimedStart::cancel(const QString& why)
{
    if (!m_active)
        return;
    m_cancelText = why;
    m_active = false;
    m_waitingForClock = false;
    m_wasCancelled = true;
    m_wake->stop();
    m_dueSoon->clear();
    m_display->stop();
    m_refresh->stop();
    qDebug() << "timed_start_cancelled";
    emit cancelled();
    emit changed();
}

QDateTime TimedStart::target() const
{
    return QDateTime::fromMSecsSinceEpoch(m_targetSiteMs);
}

qint64 TimedStart::remainingMs() const
{
    if (!m_active)
        return 0;
    return qMax<qint64>(0, m_targetSiteMs - m_clock->siteNowMs());
}

void TimedStart::refreshClock()
{
    // No new measurement begins in the last 15 seconds, so the target and the sleep are not
    // shifted by one begun that late.
    if (m_active && remainingMs() > kRefreshUntilMs && !m_clock->isMeasuring())
        m_clock->measure();
}

void TimedStart::tick()
{
    watchClock();
    emit changed();
}

bool TimedStart::watchClock()
{
    const qint64 steadyNow = Clock::steadyMs();
    const qint64 machineNow = machineNowMs();
    const qint64 passed = steadyNow - m_steadyAtWatch;
    const qint64 moved = machineNow - m_machineAtWatch;
    m_steadyAtWatch = steadyNow;
    m_machineAtWatch = machineNow;
    const bool slept = passed > m_display->interval() + kSleepGapMs;
    if (!m_active || (qAbs(moved - passed) <= kJumpMs && !slept))
        return false;
    ++m_clockJumps;
    m_slept = m_slept || slept;
    qDebug() << "timed_start_clock_jump" << (moved - passed) << passed;
    if (!m_clock->isMeasuring())
        m_clock->measure();
    // Near the time the wait goes on while the clock is confirmed; after a sleep, or far from the
    // time, the measure comes first.
    if (slept || remainingMs() > kRefreshUntilMs) {
        m_waitingForClock = true;
        m_wake->stop();
        return true;
    }
    return false;
}

void TimedStart::reschedule()
{
    if (!m_active || m_waitingForClock || watchClock())
        return;
    // On the site's clock as measured against the steady clock: a jump of the machine's clock does
    // not move it.
    const qint64 left = m_targetSiteMs - m_clock->siteNowMs();
    if (left <= 0) {
        if (m_slept && -left > kLateStartMs) {
            const QString why = QStringLiteral("到点时电脑处于休眠，错过了开始时间");
            qDebug() << "timed_start_missed" << -left;
            cancel(QStringLiteral("定时抢购没有开始：%1").arg(why));
            emit missed(why);
            return;
        }
        fire();
        return;
    }
    m_dueSoon->aim(m_clock->machineMsFor(m_targetSiteMs));
    if (left <= kPreciseSpanMs) {
        m_wake->setTimerType(Qt::PreciseTimer);
        m_wake->start(int(left));
    } else {
        // A coarse timer may be late by a few percent: wake well before the precise span.
        m_wake->setTimerType(Qt::CoarseTimer);
        m_wake->start(int(qMin(kLongestSleepMs, (left - kPreciseSpanMs) * 9 / 10 + 1)));
    }
}

void TimedStart::fire()
{
    m_active = false;
    m_waitingForClock = false;
    m_wake->stop();
    m_dueSoon->clear();
    m_display->stop();
    m_refresh->stop();
    m_firedAtMachineMs = machineNowMs();
    qDebug() << "timed_start_fired" << m_clock->offsetMs();
    emit changed();
    emit fired();
}

// Part seconds are rounded up: 1 ms still shows 0:00:01, and 3661000 ms shows 1:01:01. The hours
// are not padded.
QString TimedStart::remainingText(qint64 ms)
{
    const qint64 seconds = (qMax<qint64>(0, ms) + 999) / 1000; // counts down to 0:00:00 at the start
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TimedStart::countdownText() const
{
    if (m_active && m_waitingForClock)
        return QStringLiteral("正在校对网站时间…"); // the day is not known before the clock
    if (m_active) {
        const QString time = target().time().toString(QStringLiteral("HH:mm:ss"));
        if (m_tomorrow)
            return QStringLiteral("今天的 %1 已过，将于明天 %1 开始抢购，还剩 %2")
                .arg(time, remainingText(remainingMs()));
        return QStringLiteral("将于 %1 开始抢购，还剩 %2").arg(time, remainingText(remainingMs()));
    }
    if (m_wasCancelled)
        return m_cancelText.isEmpty() ? QStringLiteral("定时抢购已取消") : m_cancelText;
    if (m_firedAtMachineMs > 0)
        return QStringLiteral("已于 %1 开始抢购")
            .arg(QDateTime::fromMSecsSinceEpoch(m_firedAtMachineMs + m_clock->offsetMs())
                     .toString(QStringLiteral("HH:mm:ss")));
    return QString();
}
