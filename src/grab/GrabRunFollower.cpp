#include "grab/GrabRunFollower.h"

#include "accounts/LoginState.h"
#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"
#include "history/ApplyHistory.h"
#include "run/PhoneNotices.h"
#include "run/RunNotices.h"

#include <QTableWidget>

GrabRunFollower::GrabRunFollower(GrabRunCoordinator* run, QTableWidget* table, Columns columns, RunStatusPanel* panel,
    const QString& tab, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_columns(columns)
    , m_panel(panel)
    , m_tab(tab)
    , m_recorder(new ApplyHistoryRecorder(tab, this))
{
    connect(run, &GrabRunCoordinator::runStarted, this, &GrabRunFollower::runStarted);
    connect(run, &GrabRunCoordinator::runEnded, this, &GrabRunFollower::runEnded);
    connect(run, &GrabRunCoordinator::passStarted, m_panel, &RunStatusPanel::passStarted);
    connect(run, &GrabRunCoordinator::rowApplying, this,
        [this](const QPersistentModelIndex& row, const QString&) { rowApplying(row); });
    connect(run, &GrabRunCoordinator::applyResult, this, &GrabRunFollower::applyResult);
    connect(m_recorder, &ApplyHistoryRecorder::recordLost, m_panel, &RunStatusPanel::showNotice);
}

QString GrabRunFollower::endReasonText(GrabRunCoordinator::EndReason reason)
{
    switch (reason) {
    case GrabRunCoordinator::Paused:
        return QString();
    case GrabRunCoordinator::Closing:
        return QStringLiteral("抢购已停止：窗口关闭");
    case GrabRunCoordinator::RowsGone:
        return QStringLiteral("抢购已停止：表中的商品都已移除");
    case GrabRunCoordinator::SessionExpired:
        return QStringLiteral("登录已失效，抢购已停止");
    case GrabRunCoordinator::LoggedOut:
        return QStringLiteral("已退出登录，抢购已停止");
    case GrabRunCoordinator::Abandoned:
    case GrabRunCoordinator::Refused:
        break;
    }
    return QStringLiteral("抢购已停止：抢购中断");
}

bool GrabRunFollower::endedByItself(GrabRunCoordinator::EndReason reason)
{
    // The user's own pause, logout or close needs no notice.
    return reason != GrabRunCoordinator::Paused && reason != GrabRunCoordinator::Closing
        && reason != GrabRunCoordinator::Abandoned && reason != GrabRunCoordinator::Refused
        && reason != GrabRunCoordinator::LoggedOut;
}

void GrabRunFollower::runStarted()
{
    m_running = true;
    // A run ends when its login is left, so all of its applies are this account's, also the one under
    // way when the user logged out.
    m_runAccount = G_LOGIN_ACCOUNT;
    m_recorder->beginRun();
    m_panel->runStarted();
    PhoneNotices::instance()->runStarted(m_tab);
}

void GrabRunFollower::runEnded(GrabRunCoordinator::EndReason reason)
{
    // A refused run never started: nothing of it to show.
    if (!m_running)
        return;
    m_running = false;
    m_panel->runEnded(reason == GrabRunCoordinator::Paused, endReasonText(reason));
    if (endedByItself(reason))
        RunNotices::runEndedByItself(m_tab, endReasonText(reason));
    // The phone hears of every end, a pause as well: whoever set it up may be away from the window.
    PhoneNotices::instance()->runEnded(
        m_tab, reason == GrabRunCoordinator::Paused ? QStringLiteral("已暂停") : endReasonText(reason));
}

QString GrabRunFollower::cellText(const QPersistentModelIndex& row, int column) const
{
    const int number = ProductTable::rowOf(row);
    const QTableWidgetItem* item = number < 0 ? nullptr : m_table->item(number, column);
    return item ? item->text() : QString();
}

void GrabRunFollower::rowApplying(const QPersistentModelIndex& row)
{
    m_stateBeforeApply = cellText(row, m_columns.productState);
    m_panel->rowApplying(row);
}

void GrabRunFollower::applyResult(const QPersistentModelIndex& row, const QString& link, const QString& caption,
    const QString& stateWritten, int pass)
{
    ApplyRecord record;
    record.account = m_runAccount;
    record.link = link;
    record.title = cellText(row, m_columns.title);
    record.caption = caption;
    record.applyState = stateWritten;
    // The product state only counts when this apply wrote the row's states.
    record.productState = stateWritten.isEmpty() ? QString() : cellText(row, m_columns.productState);
    record.pass = pass;
    m_recorder->record(record);
    // Told once when the product is won, not again on every later pass.
    if (RunNotices::isSuccessState(record.productState) && record.productState != m_stateBeforeApply) {
        RunNotices::applied(m_tab, record.title, record.productState);
        PhoneNotices::instance()->productWon(m_tab, record.title, record.productState, link);
    }
}
