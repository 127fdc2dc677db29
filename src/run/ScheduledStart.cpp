#include "run/ScheduledStart.h"

#include "kit/Clock.h"
#include "run/DueSoon.h"
#include "run/SiteClock.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// From this close to the start on, the precise timer waits for the exact moment.
constexpr qint64 kPreciseSpanMs = 2000;
// Far from the start it looks again at least this often.
constexpr qint64 kLongestSleepMs = 30000;
// The machine's clock moved this much more (or less) than the time that passed: it was set.
constexpr qint64 kJumpMs = 2000;
// A watch this much later than asked for: the machine slept (or was stopped).
constexpr qint64 kSleepGapMs = 60000;

QList<ScheduledStart*>& alive()
{
    static QList<ScheduledStart*> starts;
    return starts;
}

QString siteTimeText(qint64 siteMs)
{
    return QDateTime::fromMSecsSinceEpoch(siteMs).toString(Qt::ISODate);
}

} // namespace

ScheduledStart::ScheduledStart(SiteClock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_wake(new QTimer(this))
    , m_watch(new QTimer(this))
    , m_dueSoon(new DueSoon(this))
{
    connect(m_dueSoon, &DueSoon::due, this, &ScheduledStart::dueSoon);
    m_wake->setSingleShot(true);
    connect(m_wake, &QTimer::timeout, this, &ScheduledStart::reschedule);
    connect(m_watch, &QTimer::timeout, this, &ScheduledStart::watch);
    connect(m_clock, &SiteClock::measured, this, &ScheduledStart::clockMeasured);
    connect(this, &ScheduledStart::changed, news(), &ScheduledStartNews::changed);
    alive().append(this);
}

ScheduledStart::~ScheduledStart()
{
    alive().removeAll(this);
    emit news()->changed();
}

ScheduledStartNews* ScheduledStart::news()
{
    static ScheduledStartNews* news = new ScheduledStartNews; // lives to the end of the process
    return news;
}

ScheduledStart* ScheduledStart::earliest()
{
    ScheduledStart* first = nullptr;
    for (ScheduledStart* start : qAsConst(alive())) {
        if (start->isActive() && (!first || start->nextStartSiteMs() < first->nextStartSiteMs()))
            first = start;
    }
    return first;
}

void ScheduledStart::setTimings(int prepareLeadMs, int watchEveryMs)
{
    m_prepareLeadMs = qMax(0, prepareLeadMs);
    m_watchEveryMs = qMax(1, watchEveryMs);
    if (m_watch->isActive())
        m_watch->start(m_watchEveryMs);
}

void ScheduledStart::setSchedule(const DailySchedule& schedule)
{
    if (schedule == m_schedule && (isActive() || !schedule.canStart()))
        return;
    m_schedule = schedule;
    // A ready check under way belongs to the schedule before.
    ++m_plan;
    m_preparing = false;
    m_ready = false;
    m_wake->stop();
    m_dueSoon->clear();
    if (!m_schedule.canStart()) {
        m_nextSiteMs = 0;
        m_setAtMachineMs = 0;
        m_waitingForClock = false;
        m_watch->stop();
        qDebug() << "schedule_off";
        emit changed();
        return;
    }
    qDebug().noquote() << "schedule_set" << m_schedule.toText();
    m_sinceWatch.start();
    m_machineAtWatch = Clock::nowMs();
    m_watch->start(m_watchEveryMs);
    // The first plan is made on the machine's clock, shown as being measured, and fires nothing.
    m_nextSiteMs = m_schedule.nextStartAfter(qMax(m_clock->siteNowMs(), m_lastStartSiteMs));
    if (m_clock->source() == SiteClock::Source::Unmeasured || m_clock->isMeasuring()) {
        m_setAtMachineMs = Clock::nowMs();
        measureAgain();
    } else {
        m_setAtMachineMs = 0;
        plan();
    }
}

void ScheduledStart::plan()
{
    ++m_plan;
    m_ready = false;
    m_dueSoon->clear();
    m_nextSiteMs = m_schedule.nextStartAfter(qMax(m_clock->siteNowMs(), m_lastStartSiteMs));
    qDebug() << "schedule_next" << siteTimeText(m_nextSiteMs) << m_clock->offsetMs();
    emit changed();
    reschedule();
}

qint64 ScheduledStart::machineLeftMs() const
{
    return m_clock->machineMsFor(m_nextSiteMs) - Clock::nowMs();
}

void ScheduledStart::reschedule()
{
    if (!isActive() || m_waitingForClock || m_preparing)
        return;
    const qint64 left = machineLeftMs();
    if (!m_ready && left <= m_prepareLeadMs) {
        prepare();
        return;
    }
    if (left <= 0) {
        fire();
        return;
    }
    if (m_ready)
        m_dueSoon->aim(m_clock->machineMsFor(m_nextSiteMs));
    if (m_ready && left <= kPreciseSpanMs) {
        m_wake->setTimerType(Qt::PreciseTimer);
        m_wake->start(int(left));
        return;
    }
    // A coarse timer may be late by a few percent: wake well before what comes next.
    const qint64 until = m_ready ? left - kPreciseSpanMs : left - m_prepareLeadMs;
    m_wake->setTimerType(Qt::CoarseTimer);
    m_wake->start(int(qBound<qint64>(1, until * 9 / 10 + 1, kLongestSleepMs)));
}

void ScheduledStart::prepare()
{
    qDebug() << "schedule_prepare" << siteTimeText(m_nextSiteMs);
    m_preparing = true;
    measureAgain();
}

void ScheduledStart::measureAgain()
{
    m_waitingForClock = true;
    m_wake->stop();
    emit changed();
    if (!m_clock->isMeasuring())
        m_clock->measure();
}

void ScheduledStart::clockMeasured()
{
    if (!isActive())
        return;
    if (!m_waitingForClock) {
        // Measured for someone else: the moment on the machine's clock may have moved.
        if (!m_preparing)
            reschedule();
        return;
    }
    m_waitingForClock = false;
    if (m_preparing) {
        checkReady();
        return;
    }
    const qint64 setAtMachineMs = std::exchange(m_setAtMachineMs, 0);
    if (setAtMachineMs > 0) {
        // The day is the one of the site's clock when the schedule was set: a start still ahead
        // then, which passed while the clock was measured, is due now rather than tomorrow.
        const qint64 dueSiteMs
            = m_schedule.nextStartAfter(qMax(setAtMachineMs + m_clock->offsetMs(), m_lastStartSiteMs));
        if (dueSiteMs > 0 && dueSiteMs <= m_clock->siteNowMs()) {
            qDebug() << "schedule_due_while_measuring" << siteTimeText(dueSiteMs);
            m_nextSiteMs = dueSiteMs;
            m_preparing = true;
            checkReady();
            return;
        }
    }
    const qint64 left = machineLeftMs();
    // Close to the start the measure only moves its moment; far from it (or past it, after a sleep)
    // the start follows the clock as now measured.
    if (left > m_prepareLeadMs || left < 0) {
        if (left < 0)
            qDebug() << "schedule_missed" << siteTimeText(m_nextSiteMs);
        plan();
        return;
    }
    emit changed();
    reschedule();
}

// Runs the ready check of the start planned, then waits for its moment or says why it cannot be.
void ScheduledStart::checkReady()
{
    if (!m_readyCheck) {
        readyAnswered(QString());
        return;
    }
    // The answer counts only for the plan it was asked for, and only once.
    QPointer<ScheduledStart> self(this);
    const int planned = m_plan;
    auto answered = std::make_shared<bool>(false);
    m_readyCheck([self, planned, answered](const QString& why) {
        if (*answered || !self || planned != self->m_plan)
            return;
        *answered = true;
        self->readyAnswered(why);
    });
}

void ScheduledStart::readyAnswered(const QString& why)
{
    m_preparing = false;
    const qint64 start = m_nextSiteMs;
    if (!why.isEmpty()) {
        qDebug().noquote() << "schedule_cannot_start" << why;
        m_lastStartSiteMs = start;
        emit cannotStart(start, why);
        plan();
        return;
    }
    m_ready = true;
    qDebug() << "schedule_ready" << m_clock->offsetMs();
    emit changed();
    reschedule();
}

void ScheduledStart::watch()
{
    const qint64 passed = m_sinceWatch.restart();
    const qint64 machineNow = Clock::nowMs();
    const qint64 moved = machineNow - m_machineAtWatch;
    m_machineAtWatch = machineNow;
    const bool jumped = qAbs(moved - passed) > kJumpMs;
    const bool slept = passed > m_watchEveryMs + kSleepGapMs;
    if (!isActive() || (!jumped && !slept) || m_preparing)
        return;
    ++m_clockJumps;
    m_setAtMachineMs = 0; // a moment of the machine's clock before it was set
    qDebug() << "schedule_clock_jump" << (moved - passed) << passed;
    measureAgain();
}

void ScheduledStart::fire()
{
    m_firedAtMachineMs = Clock::nowMs();
    const qint64 start = m_nextSiteMs;
    m_lastStartSiteMs = start;
    m_wake->stop();
    qDebug() << "schedule_fired" << siteTimeText(start) << (m_firedAtMachineMs + m_clock->offsetMs() - start);
    // The next day is planned before the run starts.
    plan();
    emit fired(start);
}

QString ScheduledStart::nextStartText() const
{
    if (!isActive())
        return QString();
    if (m_waitingForClock && !m_preparing)
        return QStringLiteral("正在校对网站时间…");
    return DailySchedule::nextStartText(m_nextSiteMs, m_clock->siteNowMs());
}
