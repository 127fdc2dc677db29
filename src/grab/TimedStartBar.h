#pragma once

#include "config/Settings.h"
#include "run/DailySchedule.h"
#include "run/ScheduledStart.h"

#include <QWidget>

#include <functional>

class DailyScheduleEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SiteClock;
class TimedStart;

// The timed start of a grab page: a time field, the "定时抢购" button and the countdown. At the time
// it clicks the page's grab button, so the run starts with the same checks and messages as by hand.
// A second click on "定时抢购", or the page's "暂停", cancels the countdown.
//
// Beside it the daily start ("每天"): the same time field every day of the chosen days, with the
// limits of each run, kept in the configuration file under the tab's key. The bar gets it ready
// (the login, the rows) and tells the tab when to start and when a start cannot happen.
class TimedStartBar : public QWidget
{
    Q_OBJECT

public:
    // grabButton: the page's grab button, clicked at the time.
    explicit TimedStartBar(QPushButton* grabButton, QWidget* parent = nullptr);

    // Cancels a countdown that is going on; false when there was none (the pause button then does
    // what it always does).
    bool cancelIfActive();

    // What stops the page's grab button from starting a run now (not logged in, no row to apply
    // for), as the button would say it; empty when a run could start. Asked when the time is set.
    using StartCheck = std::function<QString()>;
    void setStartCheck(StartCheck check) { m_startCheck = std::move(check); }

    QLineEdit* timeEdit() const { return m_timeEdit; }
    QPushButton* startButton() const { return m_startButton; }
    QLabel* countdownLabel() const { return m_countdownLabel; }
    QLabel* clockLabel() const { return m_clockLabel; }
    TimedStart* countdown() const { return m_countdown; }
    SiteClock* siteClock() const { return m_clock; }

    // The setting the daily start is kept in; read now and followed on every change.
    void setScheduleKey(Settings::Key key);
    ScheduledStart* schedule() const { return m_schedule; }
    QCheckBox* dailyCheckBox() const { return m_dailyCheck; }
    // The days and limits, shown while "每天" is on; a page that places the bar's parts itself places
    // this one and the next-start label too.
    DailyScheduleEdit* scheduleRow() const { return m_scheduleRow; }
    // A tab that collects its rows from the site's lists: the daily start may collect them afresh
    // while getting ready (the box for it shows); the rows are then checked as usual.
    // `collect` starts the collection and calls its argument once it has ended.
    using FreshCollection = std::function<void(std::function<void()> done)>;
    void setFreshCollection(FreshCollection collect);
    QLabel* nextStartLabel() const { return m_nextLabel; }
    // The page's rows (or their ticks) changed: a daily start its ready check refused is asked again.
    void rowsChanged();

    // How long a start that comes during a login waits for it.
    static constexpr int kLoginWaitMs = 60000;
    // How long a daily start that found the site silent while logging in waits before trying again.
    static constexpr int kReadyRetryMs = 10000;

signals:
    // The daily start's time has come and the page can start: the page starts its run here.
    void scheduledStarting(qint64 startSiteMs);
    // The daily start could not happen, and why.
    void scheduledStartFailed(qint64 startSiteMs, const QString& why);
    // The one-shot countdown's time passed without a start (the machine slept), and why.
    void timedStartMissed(const QString& why);
    // A line for the page's status panel.
    void notice(const QString& text);

public slots:
    void slotTimedStart();

private:
    void showState();
    void startRun();
    void showNotice(const QString& text);
    // The account logged out or its login expired: a countdown could only end in a message.
    void accountChanged();
    // `then` at once, or once a login or renewal under way has ended (at most kLoginWaitMs later).
    void afterLogin(std::function<void()> then);
    void showSchedule(const DailySchedule& schedule);
    void storeSchedule();
    void scheduleChanged(Settings::Key key);
    // The daily start's ready check: the login made sure of, then the rows; `answer` gets why the
    // start cannot happen, or nothing.
    void checkScheduledReady(ScheduledStart::ReadyAnswer answer);
    void prepareRows(const ScheduledStart::ReadyAnswer& answer);
    void startScheduledRun(qint64 startSiteMs);
    // Enter in the time field: with 每天 on it sets the daily start only, else it starts the countdown.
    void timeEntered();
    // Another tab's daily start comes at the same second: said when the schedule is set.
    void sayTakenSecond();
    // Keeps the start planned in the configuration file, so one missed while the program is not
    // running is said at its next start.
    void storeDue();
    Settings::Key dueKey() const;

    QPushButton* m_grabButton = nullptr;
    QLineEdit* m_timeEdit = nullptr;
    QPushButton* m_startButton = nullptr;
    QLabel* m_countdownLabel = nullptr;
    QLabel* m_clockLabel = nullptr;
    SiteClock* m_clock = nullptr;
    TimedStart* m_countdown = nullptr;
    StartCheck m_startCheck;
    QCheckBox* m_dailyCheck = nullptr;
    DailyScheduleEdit* m_scheduleRow = nullptr;
    FreshCollection m_freshCollection;
    QLabel* m_nextLabel = nullptr;
    ScheduledStart* m_schedule = nullptr;
    QTimer* m_recheck = nullptr; // gathers the changes of a login or a collection into one recheck
    QString m_takenSecondSaid; // the schedule whose taken second was said last
    Settings::Key m_scheduleKey = Settings::KeyCount;
    bool m_showingSchedule = false; // the widgets are being set from the setting, not by the user
};
