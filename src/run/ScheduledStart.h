#pragma once

#include "run/DailySchedule.h"

#include <QObject>
#include <QString>

#include <functional>

class DueSoon;
class QTimer;
class SiteClock;

// Tells when the next start of any daily start changed (the tray's tooltip follows it).
class ScheduledStartNews : public QObject
{
    Q_OBJECT

signals:
    void changed();
};

// Starts a grab tab's run every day of its schedule at the time of the site's clock. A few minutes
// before each start it gets ready: the site's clock is measured afresh and the ready check (the
// login, the rows) runs. A refused check is said at once (notReady) but the day is given up only
// at its time: a login or new rows meanwhile (recheck) may make it ready again. While it waits it
// watches the machine's clock: a jump of it, or a watch that comes far too late (the machine
// slept), means the site's clock is measured again. The moment itself is read on the steady clock
// (SiteClock), so a jump never brings a start forward; a start the machine slept through is said.
class ScheduledStart : public QObject
{
    Q_OBJECT

public:
    explicit ScheduledStart(SiteClock* clock, QObject* parent = nullptr);
    ~ScheduledStart() override;

    // The daily start that comes first among those alive, or null when none waits.
    static ScheduledStart* earliest();
    static ScheduledStartNews* news();
    // Another daily start alive that comes at the same second on one of the same days, or null:
    // only one run can go at a time, so only one of the two would start.
    static ScheduledStart* sharingSecondWith(const ScheduledStart* start);

    // Takes effect at once: a start planned before is replaced (or dropped when the schedule is off).
    void setSchedule(const DailySchedule& schedule);
    // The start a run of the program before had planned (site ms; 0: none). Once the site's clock is
    // measured, one that passed before this schedule was set is said as a start that did not happen.
    void setEarlierDue(qint64 dueSiteMs) { m_earlierDueSiteMs = dueSiteMs; }
    DailySchedule schedule() const { return m_schedule; }

    // Runs while getting ready for a start and answers through the callback it is given, at once or
    // later (a login): why the start cannot happen, empty when it can. An answer that comes after the
    // schedule has changed, or a second answer, is not taken.
    using ReadyAnswer = std::function<void(const QString& why)>;
    using ReadyCheck = std::function<void(ReadyAnswer answer)>;
    void setReadyCheck(ReadyCheck check) { m_readyCheck = std::move(check); }

    bool isActive() const { return m_nextSiteMs > 0; }
    // The next start on the site's clock (ms since the epoch); 0 when none.
    qint64 nextStartSiteMs() const { return m_nextSiteMs; }
    // "下次抢购：明天 10:00:00（网站时间）", or while the site's clock is measured "正在校对网站时间…";
    // empty when the schedule is off.
    QString nextStartText() const;
    bool isPreparing() const { return m_preparing; }
    bool isReady() const { return m_ready; }
    // Why the ready check refused the next start; empty when it did not (or has not run yet).
    QString refusedWhy() const { return m_refusedWhy; }
    // The ready check is asked again for a start it refused (see recheck()).
    bool isRechecking() const { return m_rechecking; }
    // What the ready check looks at has changed (a login, the rows): a start it refused is asked
    // again while its time is still ahead.
    void recheck();
    // Machine time of the last start (0 before the first) and the site time it was planned for.
    qint64 firedAtMachineMs() const { return m_firedAtMachineMs; }
    qint64 lastStartSiteMs() const { return m_lastStartSiteMs; }
    // How often the site's clock was measured again after a jump of the machine's clock or a sleep.
    int clockJumps() const { return m_clockJumps; }
    SiteClock* clock() const { return m_clock; }

    // Test hooks: how long before a start it gets ready, and how often the machine's clock is watched.
    void setTimings(int prepareLeadMs, int watchEveryMs);

signals:
    void changed(); // the next start or what is said about it changed
    void fired(qint64 startSiteMs); // the time has come: start the run
    // A few seconds before a start that is ready (DueSoon::kLeadMs), once per start.
    void dueSoon();
    void cannotStart(qint64 startSiteMs, const QString& why);
    // The ready check refused the start: it is given up at its time unless a recheck passes first.
    void notReady(qint64 startSiteMs, const QString& why);
    // A start refused before is ready after a recheck.
    void readyAgain(qint64 startSiteMs);

private:
    // The next start from the site's clock as now measured, after the last start.
    void plan();
    void reschedule();
    void prepare();
    void clockMeasured();
    // Looks for a jump of the machine's clock or a sleep; true when the start now waits for a measure.
    bool watch();
    void fire();
    void checkReady();
    void readyAnswered(const QString& why);
    void measureAgain();
    void giveUp(const QString& why);
    // Until the start on the site's clock (negative once it has passed).
    qint64 leftMs() const;

    SiteClock* m_clock = nullptr;
    QTimer* m_wake = nullptr; // coarse far off, precise in the last seconds
    QTimer* m_watch = nullptr;
    DueSoon* m_dueSoon = nullptr;
    qint64 m_steadyAtWatch = 0; // Clock::steadyMs() at the last watch
    qint64 m_machineAtWatch = 0;
    DailySchedule m_schedule;
    ReadyCheck m_readyCheck;
    int m_prepareLeadMs = 3 * 60 * 1000;
    int m_watchEveryMs = 10000;
    qint64 m_nextSiteMs = 0;
    qint64 m_lastStartSiteMs = 0;
    qint64 m_firedAtMachineMs = 0;
    // The steady clock when the schedule was set while the site's clock was unmeasured.
    qint64 m_setAtSteadyMs = 0;
    bool m_dayFromSet = false;
    QString m_refusedWhy;
    qint64 m_earlierDueSiteMs = 0;
    int m_clockJumps = 0;
    int m_plan = 0; // counts plans: a ready check that waited finds out whether its start still counts
    bool m_waitingForClock = false;
    bool m_preparing = false;
    bool m_ready = false;
    bool m_rechecking = false;
    bool m_recheckAgain = false; // asked again while a recheck was under way
    bool m_slept = false; // the machine slept since the last measure
};
