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
// A ready start found this little past its time once the clock is measured still starts.
constexpr qint64 kLateStartMs = 10000;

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
    connect(m_watch, &QTimer::timeout, this, [this] { watch(); });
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

ScheduledStart* ScheduledStart::sharingSecondWith(const ScheduledStart* start)
{
    const DailySchedule& mine = start->schedule();
    if (!mine.canStart())
        return nullptr;
    for (ScheduledStart* other : qAsConst(alive())) {
        const DailySchedule& theirs = other->schedule();
        if (other != start && theirs.canStart() && theirs.time == mine.time && (theirs.days & mine.days) != 0)
            return other;
    }
    return nullptr;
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
    m_rechecking = false;
    m_recheckAgain = false;
    m_refusedWhy.clear();
    m_wake->stop();
    m_dueSoon->clear();
    if (!m_schedule.canStart()) {
        m_nextSiteMs = 0;
        m_dayFromSet = false;
        m_waitingForClock = false;
        m_watch->stop();
        qDebug() << "schedule_off";
        emit changed();
        return;
    }
    qDebug().noquote() << "schedule_set" << m_schedule.toText();
    m_steadyAtWatch = Clock::steadyMs();
    m_machineAtWatch = Clock::nowMs();
    m_watch->start(m_watchEveryMs);
    // The first plan is made on the machine's clock, shown as being measured, and fires nothing.
    m_nextSiteMs = m_schedule.nextStartAfter(qMax(m_clock->siteNowMs(), m_lastStartSiteMs));
    if (m_clock->source() == SiteClock::Source::Unmeasured || m_clock->isMeasuring()) {
        m_dayFromSet = true;
        m_setAtSteadyMs = Clock::steadyMs();
        measureAgain();
    } else {
        m_dayFromSet = false;
        plan();
    }
}

void ScheduledStart::plan()
{
    ++m_plan;
    m_ready = false;
    m_dueSoon->clear();
    m_rechecking = false;
    m_recheckAgain = false;
    m_refusedWhy.clear();
    m_nextSiteMs = m_schedule.nextStartAfter(qMax(m_clock->siteNowMs(), m_lastStartSiteMs));
    qDebug() << "schedule_next" << siteTimeText(m_nextSiteMs) << m_clock->offsetMs();
    emit changed();
    reschedule();
}

qint64 ScheduledStart::leftMs() const
{
    // On the site's clock as measured against the steady clock: a jump of the machine's clock does
    // not move it.
    return m_nextSiteMs - m_clock->siteNowMs();
}

void ScheduledStart::reschedule()
{
    // A timer that comes after a sleep (before the watch has seen it) must not start anything.
    if (!isActive() || m_waitingForClock || m_preparing || watch())
        return;
    const qint64 left = leftMs();
    const bool checked = m_ready || !m_refusedWhy.isEmpty();
    if (!checked && left <= m_prepareLeadMs) {
        prepare();
        return;
    }
    if (left <= 0) {
        if (m_ready)
            fire();
        else
            giveUp(m_refusedWhy);
        return;
    }
    if (m_ready)
        m_dueSoon->aim(m_clock->machineMsFor(m_nextSiteMs));
    if (checked && left <= kPreciseSpanMs) {
        m_wake->setTimerType(Qt::PreciseTimer);
        m_wake->start(int(left));
        return;
    }
    // A coarse timer may be late by a few percent: wake well before what comes next.
    const qint64 until = checked ? left - kPreciseSpanMs : left - m_prepareLeadMs;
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
    const bool slept = std::exchange(m_slept, false);
    if (m_preparing) {
        checkReady();
        return;
    }
    const bool firstMeasure = std::exchange(m_dayFromSet, false);
    const qint64 earlierDue = std::exchange(m_earlierDueSiteMs, 0);
    if (firstMeasure && earlierDue > m_lastStartSiteMs && earlierDue < m_clock->siteMsAtSteady(m_setAtSteadyMs)) {
        // The program was not running at that time (or the machine was off).
        qDebug() << "schedule_missed_while_stopped" << siteTimeText(earlierDue);
        m_lastStartSiteMs = earlierDue;
        emit cannotStart(earlierDue, QStringLiteral("到点时程序没有运行，错过了开始时间"));
        if (!isActive() || m_waitingForClock)
            return;
    }
    if (firstMeasure) {
        // The day is the one of the site's clock when the schedule was set: a start still ahead
        // then, which passed while the clock was measured, is due now rather than tomorrow.
        const qint64 dueSiteMs
            = m_schedule.nextStartAfter(qMax(m_clock->siteMsAtSteady(m_setAtSteadyMs), m_lastStartSiteMs));
        if (dueSiteMs > 0 && dueSiteMs <= m_clock->siteNowMs()) {
            qDebug() << "schedule_due_while_measuring" << siteTimeText(dueSiteMs);
            m_nextSiteMs = dueSiteMs;
            m_preparing = true;
            checkReady();
            return;
        }
    }
    const qint64 left = leftMs();
    if (left < 0) {
        // A start that was ready and passed while the clock was measured is late, not lost.
        if (m_ready && !slept && -left <= kLateStartMs) {
            qDebug() << "schedule_late" << -left;
            fire();
            return;
        }
        qDebug() << "schedule_missed" << siteTimeText(m_nextSiteMs);
        giveUp(slept ? QStringLiteral("到点时电脑处于休眠，错过了开始时间")
                     : QStringLiteral("校对网站时间时已过了开始时间"));
        return;
    }
    // Close to the start the measure only moves its moment; far from it the start follows the
    // clock as now measured.
    if (left > m_prepareLeadMs) {
        plan();
        return;
    }
    emit changed();
    reschedule();
}

void ScheduledStart::giveUp(const QString& why)
{
    const qint64 start = m_nextSiteMs;
    qDebug().noquote() << "schedule_cannot_start" << why;
    m_lastStartSiteMs = start;
    m_wake->stop();
    emit cannotStart(start, why);
    plan();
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

void ScheduledStart::recheck()
{
    if (!isActive() || m_refusedWhy.isEmpty() || m_preparing || m_waitingForClock || leftMs() <= 0)
        return;
    if (m_rechecking) {
        m_recheckAgain = true;
        return;
    }
    qDebug() << "schedule_recheck";
    m_rechecking = true;
    checkReady();
}

void ScheduledStart::readyAnswered(const QString& why)
{
    const bool rechecked = std::exchange(m_rechecking, false);
    m_preparing = false;
    const qint64 start = m_nextSiteMs;
    if (!why.isEmpty()) {
        const bool said = m_refusedWhy == why;
        m_refusedWhy = why;
        m_ready = false;
        if (!said) {
            qDebug().noquote() << "schedule_not_ready" << why;
            emit notReady(start, why);
        }
        emit changed();
        reschedule();
        if (std::exchange(m_recheckAgain, false))
            recheck();
        return;
    }
    m_recheckAgain = false;
    m_refusedWhy.clear();
    m_ready = true;
    qDebug() << "schedule_ready" << m_clock->offsetMs();
    if (rechecked)
        emit readyAgain(start);
    emit changed();
    reschedule();
}

bool ScheduledStart::watch()
{
    const qint64 steadyNow = Clock::steadyMs();
    const qint64 machineNow = Clock::nowMs();
    const qint64 passed = steadyNow - m_steadyAtWatch;
    const qint64 moved = machineNow - m_machineAtWatch;
    m_steadyAtWatch = steadyNow;
    m_machineAtWatch = machineNow;
    const bool jumped = qAbs(moved - passed) > kJumpMs;
    const bool slept = passed > m_watchEveryMs + kSleepGapMs;
    if (!isActive() || (!jumped && !slept))
        return false;
    ++m_clockJumps;
    qDebug() << "schedule_clock_jump" << (moved - passed) << passed;
    // Measured while a check goes on, or once the start is ready (or refused) and near, the clock is
    // only confirmed: the wait goes on meanwhile, on the steady clock.
    const bool checked = m_ready || !m_refusedWhy.isEmpty();
    if (m_waitingForClock) {
        m_slept = m_slept || slept;
        return true;
    }
    if (m_preparing || m_rechecking || (checked && !slept && leftMs() <= m_prepareLeadMs)) {
        m_clock->measure();
        return false;
    }
    m_slept = slept;
    measureAgain();
    return true;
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
