/*
 * Turns the signals of one grab run and of its outage watch into history records and into notices
 * on the desktop and the phone. The start of a run fixes the account written into its records and
 * clears what was won and why it paused. Each apply outcome then becomes a record, and a success
 * state is also announced, once per link and run. A hold is recorded when it begins, under a key
 * with which its end completes that same record. The static functions build the records and texts
 * from their arguments alone.
 */
#include "run/GrabRunFollower.h"

#include "history/ApplyHistory.h"
#include "run/PhoneNotices.h"
#include "run/RunNotices.h"
#include "run/SiteOutage.h"

#include <QUrl>

#include <utility>

GrabRunFollower::GrabRunFollower(GrabRunEngine* run, const QString& tab, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
    , m_recorder(new ApplyHistoryRecorder(tab, this))
{
    connect(run, &GrabRunEngine::runStarted, this, &GrabRunFollower::runStarted);
    connect(run, &GrabRunEngine::runEnded, this, &GrabRunFollower::runEnded);
    // The row index is dropped: link, title and states come from the outcome, so an apply whose
    // row was removed meanwhile is recorded like any other.
    connect(run, &GrabRunEngine::applyResult, this,
        [this](const QPersistentModelIndex&, const ApplyOutcome& outcome) { applyResult(outcome); });
    connect(m_recorder, &ApplyHistoryRecorder::recordLost, this, &GrabRunFollower::notice);
    m_run = run;
    SiteOutage* outage = run->siteOutage();
    connect(outage, &SiteOutage::started, this, &GrabRunFollower::outageStarted);
    connect(outage, &SiteOutage::waiting, this, &GrabRunFollower::outageWaiting);
    // The last argument is left out, so a hold is completed in the history the same way however it
    // ended.
    connect(outage, &SiteOutage::ended, this,
        [this](const QDateTime& since, const QDateTime& until, const QString& reason, bool) {
            outageEnded(since, until, reason);
        });
    connect(m_recorder, &ApplyHistoryRecorder::recordsWaiting, this, &GrabRunFollower::notice);
}

// The record of a finished outage, dated at its end. From 10:00:05 to 10:01:35 the title says 90
// seconds.
ApplyRecord GrabRunFollower::outageRecord(
    const QString& site, const QDateTime& since, const QDateTime& until, const QString& reason, int pass)
{
    ApplyRecord record;
    record.time = until;
    record.link = site;
    // The times are wall-clock times: if the clock was set back during the outage the difference
    // is negative, and it is shown as 0.
    const qint64 seconds = qMax<qint64>(0, since.secsTo(until));
    record.title = QStringLiteral("网站无法访问：%1 至 %2，共 %3 秒")
                       .arg(since.toString(QStringLiteral("HH:mm:ss")), until.toString(QStringLiteral("HH:mm:ss")))
                       .arg(seconds);
    record.caption = reason;
    record.applyState = QStringLiteral("网站无法访问");
    record.productState = QStringLiteral("网站无法访问");
    record.pass = pass;
    return record;
}

// The record while the outage still lasts. Passing the start as both ends would give a title of 0
// seconds, so the title is replaced by one that names only the start.
ApplyRecord GrabRunFollower::outageStartRecord(
    const QString& site, const QDateTime& since, const QString& reason, int pass)
{
    ApplyRecord record = outageRecord(site, since, since, reason, pass);
    record.time = since;
    record.title = QStringLiteral("网站无法访问：%1 起").arg(since.toString(QStringLiteral("HH:mm:ss")));
    return record;
}

// Serves both stages of a hold for missing buttons: an invalid end time gives the open title, a
// valid one the title with end and duration. Unlike a finished outage, the record stays dated at
// the start.
ApplyRecord GrabRunFollower::buttonHoldRecord(
    const QString& site, const QDateTime& since, const QDateTime& until, int pass)
{
    ApplyRecord record;
    record.time = since;
    record.link = site;
    if (until.isValid()) {
        record.title = QStringLiteral("商品页里找不到申请按钮：%1 至 %2，共 %3 秒")
                           .arg(since.toString(QStringLiteral("HH:mm:ss")), until.toString(QStringLiteral("HH:mm:ss")))
                           .arg(qMax<qint64>(0, since.secsTo(until)));
    } else {
        record.title = QStringLiteral("商品页里找不到申请按钮：%1 起").arg(since.toString(QStringLiteral("HH:mm:ss")));
    }
    record.applyState = QStringLiteral("找不到申请按钮");
    record.productState = QStringLiteral("网站可能改版或正在维护");
    record.pass = pass;
    return record;
}

QString GrabRunFollower::buttonHoldNoticeText(const QDateTime& since)
{
    return QStringLiteral("从 %1 起商品页里找不到申请按钮：网站可能改版或正在维护，抢购在等申请按钮回来")
        .arg(since.toString(QStringLiteral("HH:mm:ss")));
}

QString GrabRunFollower::outageNoticeText(const QDateTime& since, const QString& reason)
{
    return QStringLiteral("从 %1 起网站无法访问（%2），抢购在等网站恢复")
        .arg(since.toString(QStringLiteral("HH:mm:ss")), reason);
}

// Keeps the start, reason, site and kind of the hold, because the later waiting and end steps
// build their texts and records from them.
void GrabRunFollower::outageStarted(const QString& reason, const QDateTime& since, const QString& probeUrl)
{
    m_outageClock.start();
    m_outageSince = since;
    m_outageReason = reason;
    m_outageTold = false;
    const QUrl address(probeUrl);
    // Without path, query and fragment the record names the site, not the page that was asked.
    m_outageSite = address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    m_outageKind = m_run ? m_run->siteOutage()->kind() : SiteOutage::Kind::Unreachable;
    const int pass = m_run ? m_run->pass() : 0;
    // Written now, with the time of the first failure: a program killed during the hold leaves it.
    ApplyRecord record = m_outageKind == SiteOutage::Kind::NoButton
        ? buttonHoldRecord(m_outageSite, since, QDateTime(), pass)
        : outageStartRecord(m_outageSite, since, reason, pass);
    record.account = m_runAccount;
    // The key has to be kept until the hold ends: with it the end rewrites this record instead of
    // adding a second one.
    m_outageKey = m_recorder->recordToComplete(record);
    if (m_outageKind == SiteOutage::Kind::NoButton) {
        // Told at once: a changed site does not come back by itself.
        m_outageTold = true;
        const QString text = buttonHoldNoticeText(since);
        RunNotices::siteChanged(m_tab, text);
        PhoneNotices::instance()->siteChanged(m_tab, text);
    }
}

// Announces an outage once, when it has lasted m_longOutageMs; a shorter one leaves only its
// record. The validity check comes first because an invalid timer has no meaningful elapsed time.
void GrabRunFollower::outageWaiting()
{
    // Told from the countdown: it goes on every second while the run waits.
    if (!m_outageClock.isValid() || m_outageTold || m_outageClock.elapsed() < m_longOutageMs)
        return;
    m_outageTold = true;
    const QString text = outageNoticeText(m_outageSince, m_outageReason);
    RunNotices::siteUnreachable(m_tab, text);
    PhoneNotices::instance()->siteUnreachable(m_tab, text);
}

// The kind noted at the start decides which record is built, so the finished record matches the
// one it replaces. A hold for missing buttons leaves the reason out.
void GrabRunFollower::outageEnded(const QDateTime& since, const QDateTime& until, const QString& reason)
{
    m_outageClock.invalidate();
    const int pass = m_run ? m_run->pass() : 0;
    ApplyRecord record = m_outageKind == SiteOutage::Kind::NoButton
        ? buttonHoldRecord(m_outageSite, since, until, pass)
        : outageRecord(m_outageSite, since, until, reason, pass);
    record.account = m_runAccount;
    // The exchange resets the key as it is used, so the finished hold's key is not carried into a
    // later one.
    m_recorder->update(std::exchange(m_outageKey, 0), record);
}

// A pause gives an empty text, which the caller replaces with its own. Reasons without a text of
// their own share the general one at the end.
QString GrabRunFollower::endReasonText(GrabRunEngine::EndReason reason)
{
    switch (reason) {
    case GrabRunEngine::Paused:
        return QString();
    case GrabRunEngine::Closing:
        return QStringLiteral("抢购已停止：窗口关闭");
    case GrabRunEngine::RowsGone:
        return QStringLiteral("抢购已停止：表中的商品都已移除");
    case GrabRunEngine::SessionExpired:
        return QStringLiteral("登录已失效，抢购已停止");
    case GrabRunEngine::LoggedOut:
        return QStringLiteral("已退出登录，抢购已停止");
    case GrabRunEngine::Abandoned:
    case GrabRunEngine::Refused:
        break;
    }
    return QStringLiteral("抢购已停止：抢购中断");
}

// True for two reasons: all rows gone, and a login that could not be renewed.
bool GrabRunFollower::endedByItself(GrabRunEngine::EndReason reason)
{
    // The user's own pause, logout or close needs no notice.
    return reason != GrabRunEngine::Paused && reason != GrabRunEngine::Closing && reason != GrabRunEngine::Abandoned
        && reason != GrabRunEngine::Refused && reason != GrabRunEngine::LoggedOut;
}

void GrabRunFollower::runStarted()
{
    m_running = true;
    m_wonThisRun.clear();
    m_pauseWhy.clear();
    // A run ends when its login is left, so all of its applies are this account's, also the one under
    // way when the user logged out.
    m_runAccount = m_run ? m_run->applies()->account() : QString();
    m_recorder->beginRun();
    PhoneNotices::instance()->runStarted(m_tab);
}

// The account and the won links stay as they are until the next start, because the engine can
// still report an apply that was given up when its run ended.
void GrabRunFollower::runEnded(GrabRunEngine::EndReason reason)
{
    // A refused run never started: nothing of it to show.
    if (!m_running)
        return;
    m_running = false;
    // Taken and cleared in one step, so a reason is used for one end only. When a pause has one,
    // desktop and phone both show it; a plain pause reaches only the phone.
    const QString pauseWhy = std::exchange(m_pauseWhy, QString());
    if (reason == GrabRunEngine::Paused && !pauseWhy.isEmpty()) {
        RunNotices::runEndedByItself(m_tab, pauseWhy);
        PhoneNotices::instance()->runEnded(m_tab, pauseWhy);
        return;
    }
    if (endedByItself(reason))
        RunNotices::runEndedByItself(m_tab, endReasonText(reason));
    // The phone hears of every end, a pause as well: whoever set it up may be away from the window.
    PhoneNotices::instance()->runEnded(
        m_tab, reason == GrabRunEngine::Paused ? QStringLiteral("已暂停") : endReasonText(reason));
}

// The record is written before the check for a win, so repeated wins and failures are in the
// history too. If a link succeeds in passes 2 and 3, there are two records but one announcement.
void GrabRunFollower::applyResult(const ApplyOutcome& outcome)
{
    ApplyRecord record;
    record.account = m_runAccount;
    record.link = outcome.link;
    record.title = outcome.title;
    record.caption = outcome.caption;
    record.applyState = outcome.recordedApplyState();
    record.productState = outcome.recordedProductState();
    record.pass = outcome.pass;
    m_recorder->record(record);
    // Told once per run when the product is won, whatever its row shows afterwards (a page that
    // fails to open in between included).
    if (!RunNotices::isSuccessState(record.productState) || m_wonThisRun.contains(outcome.link))
        return;
    // Noted before the signal goes out, so the link already counts as won while the receivers run.
    m_wonThisRun.insert(outcome.link);
    emit productWon(record.title, record.productState, outcome.link);
    RunNotices::applied(m_tab, record.title, record.productState);
    PhoneNotices::instance()->productWon(m_tab, record.title, record.productState, outcome.link);
}
