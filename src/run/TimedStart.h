#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>

class DueSoon;
class QTimer;
class SiteClock;

// A countdown to a time of day on the site's clock. Far from the time it wakes now and then to look
// again; in the last seconds a precise timer is set for the exact moment, so the start comes within
// a few milliseconds of it without keeping a processor busy. The site's clock is measured when the
// countdown starts and again every minute while much time is left. The machine's clock is watched
// every second: a jump of it means the site's clock is measured again (the moment itself is read
// on the steady clock and does not move); a time the machine slept through is said, not started.
class TimedStart : public QObject
{
    Q_OBJECT

public:
    struct ParsedTime
    {
        bool ok = false;
        QTime time;
        QString error; // the message for the user when not ok
    };
    // "HH:MM:SS" (also "H:MM", full-width colons, surrounding blanks).
    static ParsedTime parseTime(const QString& text);

    explicit TimedStart(SiteClock* clock, QObject* parent = nullptr);

    // Starts counting down to the time of day in text on the site's clock: today when that is still
    // ahead, else tomorrow. The day is decided once the site's clock has been measured (nothing fires
    // before), and again after every later measurement. False with *error set when the text is not a
    // time; a countdown going on is then left as it is.
    bool start(const QString& text, QString* error = nullptr);
    // Ends the countdown without starting anything; `why` replaces "定时抢购已取消" in the text.
    void cancel(const QString& why = QString());

    bool isActive() const { return m_active; }
    bool isTomorrow() const { return m_tomorrow; }
    QDateTime target() const; // on the site's clock, local time
    qint64 targetSiteMs() const { return m_targetSiteMs; }
    // The first measurement of the site's clock for this countdown is still under way.
    bool isWaitingForClock() const { return m_waitingForClock; }
    // Until the start, on the site's clock (0 once it is due).
    qint64 remainingMs() const;
    // Machine time (ms since the epoch) of the last start; 0 before the first.
    qint64 firedAtMachineMs() const { return m_firedAtMachineMs; }
    // How often the machine's clock was seen to jump (or the machine to sleep) during countdowns.
    int clockJumps() const { return m_clockJumps; }

    // What the page shows under the time field.
    QString countdownText() const;
    SiteClock* clock() const { return m_clock; }

    // The remaining time as the countdown writes it: "H:MM:SS".
    static QString remainingText(qint64 ms);

signals:
    void changed(); // every second, and when the site's clock has been measured again
    void fired(); // the time has come: start the run
    // A few seconds before the time (DueSoon::kLeadMs), once per countdown: get ready for the start.
    void dueSoon();
    void cancelled();
    // The time passed while the machine slept: the countdown has ended without a start.
    void missed(const QString& why);

private:
    // The first time of day m_time on the site's clock after the moment the start was set: a time
    // that passes while the clock is being measured is today's, started late, not tomorrow's.
    void decideDay();
    void reschedule();
    void fire();
    void refreshClock();
    // A jump of the machine's clock or a sleep since the last look: the site's clock is measured
    // again. True when the countdown now waits for that measure.
    bool watchClock();
    void tick();

    SiteClock* m_clock = nullptr;
    QTimer* m_wake = nullptr; // coarse wake far off, precise in the last seconds
    QTimer* m_display = nullptr; // once a second for the text
    QTimer* m_refresh = nullptr; // measures the site's clock again
    DueSoon* m_dueSoon = nullptr;
    bool m_active = false;
    bool m_tomorrow = false;
    bool m_wasCancelled = false;
    bool m_waitingForClock = false;
    QString m_cancelText;
    QTime m_time;
    qint64 m_targetSiteMs = 0;
    qint64 m_setAtSteadyMs = 0; // Clock::steadyMs() when the countdown was started
    qint64 m_firedAtMachineMs = 0;
    qint64 m_steadyAtWatch = 0;
    qint64 m_machineAtWatch = 0;
    int m_clockJumps = 0;
    bool m_slept = false; // the machine slept during this countdown
};
