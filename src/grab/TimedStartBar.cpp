/*
 * Runs a countdown on the site's clock and presses the page's grab button when it fires. The
 * button or Return in the time field leads to slotTimedStart, which cancels a running countdown or
 * checks the conditions and starts one. The countdown's signals then drive the rest: changed
 * refreshes the labels and the field, fired starts the run. A manual grab or a lost login cancels
 * it from outside.
 */
#include "grab/TimedStartBar.h"

#include "accounts/AccountSession.h"
#include "config/ConfigValues.h"
#include "kit/CommonKor.h"
#include "run/SiteClock.h"
#include "run/TimedStart.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The countdown is built with the clock, so m_clock must stay declared before m_countdown: members
// are initialised in declaration order.
TimedStartBar::TimedStartBar(QPushButton* grabButton, QWidget* parent)
    : QWidget(parent)
    , m_grabButton(grabButton)
    , m_clock(new SiteClock(this))
    , m_countdown(new TimedStart(m_clock, this))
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

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_timeEdit, 1);
    row->addWidget(m_startButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addLayout(row);
    layout->addWidget(m_countdownLabel);
    layout->addWidget(m_clockLabel);
    // Both labels stay hidden until showState has something to put in them.
    m_countdownLabel->hide();
    m_clockLabel->hide();

    connect(m_startButton, &QPushButton::clicked, this, &TimedStartBar::slotTimedStart);
    connect(m_timeEdit, &QLineEdit::returnPressed, this, &TimedStartBar::slotTimedStart);
    connect(m_countdown, &TimedStart::changed, this, &TimedStartBar::showState);
    connect(m_countdown, &TimedStart::fired, this, &TimedStartBar::startRun);
    connect(AccountSession::instance(), &AccountSession::stateChanged, this, &TimedStartBar::accountChanged);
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

void TimedStartBar::accountChanged()
{
    const AccountSession::State state = AccountSession::instance()->state();
    // Other account states leave the countdown running, and without a countdown there is nothing
    // to cancel or announce.
    if (!m_countdown->isActive()
        || (state != AccountSession::State::LoggedOut && state != AccountSession::State::Expired))
        return;
    qDebug() << "timed_start_account_gone";
    // The text passed to cancel tells the two causes apart: the user logged out, or the login
    // expired.
    m_countdown->cancel(state == AccountSession::State::LoggedOut ? QStringLiteral("已退出登录，定时抢购已取消")
                                                                  : QStringLiteral("登录已失效，定时抢购已取消"));
}

void TimedStartBar::showState()
{
    const QString text = m_countdown->countdownText();
    m_countdownLabel->setText(text);
    m_countdownLabel->setVisible(!text.isEmpty());
    m_clockLabel->setText(m_clock->offsetText());
    // The clock line outlives the countdown: once an offset has been measured it stays visible,
    // and before that it shows only while counting down.
    m_clockLabel->setVisible(m_countdown->isActive() || m_clock->source() != SiteClock::Source::Unmeasured);
    // Locked while counting, so the time in the field cannot drift from the target already set.
    m_timeEdit->setEnabled(!m_countdown->isActive());
}

void TimedStartBar::startRun()
{
    qDebug() << "timed_start_run";
    // Checked again because a run may have begun since the time was set. Clicking a disabled
    // button does nothing, so without this message the start would be missed silently.
    if (!m_grabButton->isEnabled()) {
        showNotice(QStringLiteral("定时已到，但抢购或采集正在进行，没有再次开始。"));
        return;
    }
    // The run lives inside this click until it ends.
    m_grabButton->click();
}
