#include "grab/TimedStartBar.h"

#include "grab/DailyScheduleEdit.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginReadiness.h"
#include "browser/BoundedWait.h"
#include "config/ConfigValues.h"
#include "kit/Clock.h"
#include "kit/CommonKor.h"
#include "run/ScheduledStart.h"
#include "run/SiteClock.h"
#include "run/TimedStart.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool loginUnderWay()
{
    const AccountSession::State state = AccountSession::instance()->state();
    return state == AccountSession::State::LoggingIn || state == AccountSession::State::Renewing;
}
} // namespace

TimedStartBar::TimedStartBar(QPushButton* grabButton, QWidget* parent)
    : QWidget(parent)
    , m_grabButton(grabButton)
    , m_clock(new SiteClock(this))
    , m_countdown(new TimedStart(m_clock, this))
    , m_schedule(new ScheduledStart(m_clock, this))
{
    m_timeEdit = new QLineEdit(this);
    m_timeEdit->setPlaceholderText(QStringLiteral("时:分:秒"));
    m_timeEdit->setToolTip(QStringLiteral("按网站时间开始抢购，例如 10:00:00；今天已过的时间为明天"));
    m_timeEdit->setMaxLength(12);
    m_timeEdit->setFixedWidth(70);
    // Fixed, not expanding: the bar must not pull the page's button column wider.
    m_timeEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_startButton = new QPushButton(QStringLiteral("定时抢购"), this);
    G_COMMON->setupOkButton(m_startButton, QSize(72, 25));
    m_countdownLabel = new QLabel(this);
    m_countdownLabel->setWordWrap(true);
    m_countdownLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    m_clockLabel = new QLabel(this);
    m_clockLabel->setWordWrap(true);
    m_clockLabel->setStyleSheet(QStringLiteral("color: rgb(0,0,204);"));

    m_dailyCheck = new QCheckBox(QStringLiteral("每天"), this);
    m_dailyCheck->setToolTip(QStringLiteral("每天（或选定的星期几）按网站时间在这个时间开始抢购"));

    // The daily start's days and limits, shown while "每天" is on.
    m_scheduleRow = new DailyScheduleEdit(this);
    m_nextLabel = new QLabel(this);
    m_nextLabel->setWordWrap(true);
    m_nextLabel->setStyleSheet(QStringLiteral("color: rgb(0,128,0);"));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_timeEdit, 1);
    row->addWidget(m_startButton);
    row->addWidget(m_dailyCheck);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addLayout(row);
    layout->addWidget(m_scheduleRow);
    layout->addWidget(m_nextLabel);
    layout->addWidget(m_countdownLabel);
    layout->addWidget(m_clockLabel);
    m_countdownLabel->hide();
    m_clockLabel->hide();
    m_scheduleRow->hide();
    m_nextLabel->hide();

    connect(m_startButton, &QPushButton::clicked, this, &TimedStartBar::slotTimedStart);
    connect(m_timeEdit, &QLineEdit::returnPressed, this, &TimedStartBar::timeEntered);
    connect(m_countdown, &TimedStart::changed, this, &TimedStartBar::showState);
    connect(m_countdown, &TimedStart::fired, this, &TimedStartBar::startRun);
    connect(m_countdown, &TimedStart::missed, this, &TimedStartBar::timedStartMissed);
    connect(AccountSession::instance(), &AccountSession::stateChanged, this, &TimedStartBar::accountChanged);
    connect(m_dailyCheck, &QCheckBox::toggled, this, &TimedStartBar::storeSchedule);
    connect(m_scheduleRow, &DailyScheduleEdit::edited, this, &TimedStartBar::storeSchedule);
    connect(m_timeEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_dailyCheck->isChecked())
            storeSchedule();
    });
    connect(m_schedule, &ScheduledStart::changed, this, &TimedStartBar::showState);
    connect(m_schedule, &ScheduledStart::fired, this, &TimedStartBar::startScheduledRun);
    connect(m_schedule, &ScheduledStart::cannotStart, this, &TimedStartBar::scheduledStartFailed);
    connect(m_schedule, &ScheduledStart::notReady, this, [this](qint64, const QString& why) {
        emit notice(QStringLiteral("每日定时抢购现在还不能开始：%1。到点前登录好、备好商品，仍会按时开始").arg(why));
    });
    connect(m_schedule, &ScheduledStart::readyAgain, this,
        [this] { emit notice(QStringLiteral("每日定时抢购已准备好，到点开始")); });
    m_recheck = new QTimer(this);
    m_recheck->setSingleShot(true);
    m_recheck->setInterval(300);
    connect(m_recheck, &QTimer::timeout, m_schedule, &ScheduledStart::recheck);
    m_schedule->setReadyCheck([this](ScheduledStart::ReadyAnswer answer) { checkScheduledReady(std::move(answer)); });
    // A run started by hand makes the countdown pointless.
    connect(m_grabButton, &QPushButton::clicked, this, [this] {
        if (m_countdown->isActive())
            m_countdown->cancel();
    });
}

bool TimedStartBar::cancelIfActive()
{
    if (!m_countdown->isActive())
        return false;
    m_countdown->cancel();
    return true;
}

void TimedStartBar::showNotice(const QString& text)
{
    G_COMMON->showMessageBox(
        QStringLiteral("提示"), QStringLiteral("<font color='red' size=5><B>%1</B></font>").arg(text), this);
}

void TimedStartBar::slotTimedStart()
{
    // Cancelling comes before every check, so a countdown can be dropped even while the grab
    // button is disabled.
    if (cancelIfActive())
        return;
    // The disabled grab button is the sign that a run or a collection is going on; no separate
    // flag is kept here.
    if (!m_grabButton->isEnabled()) {
        showNotice(QStringLiteral("抢购或采集正在进行，请先暂停再定时。"));
        return;
    }
    // Said now, not at the time, when the user may be gone.
    if (m_startCheck) {
        // The check is optional: with none set, the countdown starts without asking. A non-empty
        // answer is the message to show.
        const QString problem = m_startCheck();
        if (!problem.isEmpty()) {
            qDebug() << "timed_start_refused";
            showNotice(problem);
            return;
        }
    }
    // Set before each start, so the clock measures against the login address configured at that
    // moment.
    m_clock->setProbeUrl(SiteClock::probeUrlFromLoginUrl(G_LOGIN_URL));
    QString error;
    if (!m_countdown->start(m_timeEdit->text(), &error)) {
        showNotice(error);
        return;
    }
    // Writes the accepted target back, so the field shows the time that will be used in one fixed
    // form, whatever was typed.
    m_timeEdit->setText(m_countdown->target().time().toString(QStringLiteral("HH:mm:ss")));
}

void TimedStartBar::timeEntered()
{
    // editingFinished stores the daily start; a countdown beside it would start a second run.
    if (m_dailyCheck->isChecked()) {
        qDebug() << "timed_start_daily_entered";
        return;
    }
    slotTimedStart();
}

void TimedStartBar::rowsChanged()
{
    if (!m_schedule->refusedWhy().isEmpty())
        m_recheck->start();
}

void TimedStartBar::accountChanged()
{
    const AccountSession::State state = AccountSession::instance()->state();
    // A login (by hand, or kept) may be what a refused daily start was missing.
    if (state == AccountSession::State::LoggedIn && !m_schedule->refusedWhy().isEmpty())
        m_recheck->start();
    if (!m_countdown->isActive()
        || (state != AccountSession::State::LoggedOut && state != AccountSession::State::Expired))
        return;
    qDebug() << "timed_start_account_gone";
    m_countdown->cancel(state == AccountSession::State::LoggedOut ? QStringLiteral("已退出登录，定时抢购已取消")
                                                                  : QStringLiteral("登录已失效，定时抢购已取消"));
}

void TimedStartBar::showState()
{
    const QString text = m_countdown->countdownText();
    m_countdownLabel->setText(text);
    m_countdownLabel->setVisible(!text.isEmpty());
    const QString next = m_schedule->nextStartText();
    m_nextLabel->setText(next);
    m_nextLabel->setVisible(!next.isEmpty());
    m_clockLabel->setText(m_clock->offsetText());
    m_clockLabel->setVisible(
        m_countdown->isActive() || m_schedule->isActive() || m_clock->source() != SiteClock::Source::Unmeasured);
    m_timeEdit->setEnabled(!m_countdown->isActive());
}

void TimedStartBar::afterLogin(std::function<void()> then)
{
    if (!loginUnderWay()) {
        then();
        return;
    }
    qDebug() << "timed_start_waits_for_login";
    emit notice(QStringLiteral("定时已到，正在等待登录完成（最多 %1 秒）…").arg(kLoginWaitMs / 1000));
    // The login goes on meanwhile: nothing waits inside it. The start comes from the event loop
    // once it has ended (or the bound has passed), never inside the login's own signals.
    auto* wait = new BoundedWait(this);
    wait->wakeOn(AccountSession::instance(), &AccountSession::stateChanged);
    wait->start(
        kLoginWaitMs, [] { return !loginUnderWay(); },
        [wait, then](bool ended) {
            qDebug() << "timed_start_login_waited" << (ended ? 1 : 0) << int(AccountSession::instance()->state());
            wait->deleteLater();
            then();
        });
}

void TimedStartBar::startRun()
{
    qDebug() << "timed_start_run";
    // A login begun just before the time is waited for, not refused.
    afterLogin([this] {
        if (!m_grabButton->isEnabled()) {
            showNotice(QStringLiteral("定时已到，但抢购或采集正在进行，没有再次开始。"));
            return;
        }
        // The page's own checks say why a run cannot start (the login failed, no row).
        m_grabButton->click();
    });
}

void TimedStartBar::setScheduleKey(Settings::Key key)
{
    m_scheduleKey = key;
    bool known = false;
    const qint64 due = Settings::instance().get(dueKey()).toString().toLongLong(&known);
    m_schedule->setEarlierDue(known ? due : 0);
    connect(&Settings::instance(), &Settings::changed, this, &TimedStartBar::scheduleChanged, Qt::UniqueConnection);
    connect(m_schedule, &ScheduledStart::changed, this, &TimedStartBar::storeDue, Qt::UniqueConnection);
    scheduleChanged(key);
}

Settings::Key TimedStartBar::dueKey() const
{
    return m_scheduleKey == Settings::EnumSchedule ? Settings::EnumScheduleDue : Settings::ZiScheduleDue;
}

void TimedStartBar::storeDue()
{
    const QString due = m_schedule->isActive() ? QString::number(m_schedule->nextStartSiteMs()) : QString();
    if (Settings::instance().get(dueKey()).toString() != due)
        Settings::instance().set(dueKey(), due);
}

void TimedStartBar::scheduleChanged(Settings::Key key)
{
    if (key != m_scheduleKey)
        return;
    const DailySchedule schedule = DailySchedule::fromText(Settings::instance().get(key).toString());
    showSchedule(schedule);
    m_clock->setProbeUrl(SiteClock::probeUrlFromLoginUrl(G_LOGIN_URL));
    // A changed schedule replaces a start already planned, also while it waits.
    m_schedule->setSchedule(schedule);
    showState();
    sayTakenSecond();
}

void TimedStartBar::sayTakenSecond()
{
    if (!ScheduledStart::sharingSecondWith(m_schedule)) {
        m_takenSecondSaid.clear();
        return;
    }
    // Once for each schedule that takes the second, not again for each later edit of its limits.
    const QString taken = m_schedule->schedule().time.toString(QStringLiteral("HH:mm:ss"));
    if (taken == m_takenSecondSaid)
        return;
    m_takenSecondSaid = taken;
    const QString text = QStringLiteral(
        "另一页的每日定时抢购也在 %1 开始，两个抢购不能同时运行，到时只会开始其中一个。请改成不同的时间。")
                             .arg(taken);
    qDebug() << "schedule_second_taken" << taken;
    emit notice(text);
    showNotice(text);
}

void TimedStartBar::showSchedule(const DailySchedule& schedule)
{
    m_showingSchedule = true;
    m_dailyCheck->setChecked(schedule.enabled);
    if (schedule.time.isValid() && (schedule.enabled || m_timeEdit->text().trimmed().isEmpty()))
        m_timeEdit->setText(schedule.time.toString(QStringLiteral("HH:mm:ss")));
    m_scheduleRow->showSchedule(schedule);
    m_scheduleRow->setVisible(schedule.enabled);
    m_showingSchedule = false;
}

void TimedStartBar::storeSchedule()
{
    if (m_showingSchedule || m_scheduleKey == Settings::KeyCount)
        return;
    DailySchedule schedule = DailySchedule::fromText(Settings::instance().get(m_scheduleKey).toString());
    schedule.enabled = m_dailyCheck->isChecked();
    if (schedule.enabled) {
        const TimedStart::ParsedTime parsed = TimedStart::parseTime(m_timeEdit->text());
        if (!parsed.ok) {
            showNotice(parsed.error);
            showSchedule(DailySchedule::fromText(Settings::instance().get(m_scheduleKey).toString()));
            return;
        }
        schedule.time = parsed.time;
    }
    m_scheduleRow->applyTo(&schedule);
    // Switched on with no day chosen: every day, as a new schedule starts.
    if (schedule.days == 0 && sender() == m_dailyCheck)
        schedule.days = DailySchedule::kEveryDay;
    Settings::instance().set(m_scheduleKey, schedule.toText());
}

void TimedStartBar::checkScheduledReady(ScheduledStart::ReadyAnswer answer)
{
    LoginReadiness::ensure(G_LOGIN_URL, kLoginWaitMs, this, [this, answer](const LoginReadiness::Result& login) {
        if (login.outcome == LoginReadiness::Outcome::Ready) {
            prepareRows(answer);
            return;
        }
        if (login.outcome != LoginReadiness::Outcome::SiteDown) {
            answer(login.why);
            return;
        }
        // A site that does not answer minutes before the time may answer at it: a login that stands
        // is kept for the run, a missing one is tried again while there is time.
        if (AccountSession::instance()->state() == AccountSession::State::LoggedIn) {
            qDebug() << "schedule_ready_unverified";
            emit notice(QStringLiteral("网站没有回应，无法确认登录；到点仍按现有登录开始抢购"));
            prepareRows(answer);
            return;
        }
        const qint64 left = m_clock->machineMsFor(m_schedule->nextStartSiteMs()) - Clock::nowMs();
        if (left < kReadyRetryMs) {
            answer(login.why);
            return;
        }
        qDebug() << "schedule_ready_retry" << left;
        emit notice(QStringLiteral("网站没有回应，%1 秒后再试登录…").arg(kReadyRetryMs / 1000));
        QTimer::singleShot(kReadyRetryMs, this, [this, answer] { checkScheduledReady(answer); });
    });
}

void TimedStartBar::prepareRows(const ScheduledStart::ReadyAnswer& answer)
{
    // Asked again after a change: the rows are the user's now, not collected once more.
    if (m_freshCollection && m_schedule->schedule().collectFirst && !m_schedule->isRechecking()) {
        qDebug() << "schedule_collect";
        // The rows are checked once the collection has ended; a bar that went meanwhile answers nothing.
        QPointer<TimedStartBar> self(this);
        m_freshCollection([self, answer] {
            if (self)
                answer(self->m_startCheck ? self->m_startCheck() : QString());
        });
        return;
    }
    answer(m_startCheck ? m_startCheck() : QString());
}

void TimedStartBar::setFreshCollection(FreshCollection collect)
{
    m_freshCollection = std::move(collect);
    m_scheduleRow->setCollectionOffered(bool(m_freshCollection));
}

void TimedStartBar::startScheduledRun(qint64 startSiteMs)
{
    qDebug() << "schedule_run";
    afterLogin([this, startSiteMs] {
        if (!m_grabButton->isEnabled()) {
            emit scheduledStartFailed(startSiteMs, QStringLiteral("抢购或采集正在进行"));
            return;
        }
        // The rows are asked again: the table may have changed since the bar got ready.
        if (m_startCheck) {
            const QString problem = m_startCheck();
            if (!problem.isEmpty()) {
                emit scheduledStartFailed(startSiteMs, problem);
                return;
            }
        }
        // The page starts the run (marked as the daily one) here.
        emit scheduledStarting(startSiteMs);
    });
}
