#include "run/GrabRunCoordinator.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "browser/WebBrowserClick.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"
#include "run/GrabRunLock.h"
#include "site/ProductLink.h"

#include <QDebug>
#include <QPointer>

const QString GrabRunCoordinator::kSessionLostState = QStringLiteral("登录已失效");

GrabRunCoordinator::GrabRunCoordinator(const QString& name, GrabRunPage* page, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_page(page)
{ }

GrabRunCoordinator::~GrabRunCoordinator()
{
    if (!m_running)
        return;
    // Destroyed inside its own run (the page went during a wait): the browsers are free again.
    m_running = false;
    AccountSession::instance()->setRunGoing(false);
    GrabRunLock::instance()->release(this);
    emit runEnded(Abandoned);
}

int GrabRunCoordinator::stopReason() const
{
    if (m_page->pauseRequested())
        return Paused;
    if (AppShutdown::isClosing())
        return Closing;
    return accountStopReason();
}

int GrabRunCoordinator::accountStopReason() const
{
    AccountSession* session = AccountSession::instance();
    bool anyDriver = false;
    for (WebBrowserClick* driver : qAsConst(G_LOGIN_BROWSERS))
        anyDriver = anyDriver || (driver && !driver->isRetired());
    // A login begun and finished while the run waited is another login: the run does not carry over.
    if (G_LOGGED_IN && anyDriver && session->round() == m_accountRound)
        return -1;
    return session->state() == AccountSession::State::Expired ? SessionExpired : LoggedOut;
}

void GrabRunCoordinator::finish(EndReason reason)
{
    m_running = false;
    AccountSession::instance()->setRunGoing(false);
    qDebug() << "grab_run_end" << m_name << reason;
    m_page->runEnds(reason);
    GrabRunLock::instance()->release(this);
    emit runEnded(reason);
}

GrabRunCoordinator::EndReason GrabRunCoordinator::run()
{
    if (m_running || !GrabRunLock::instance()->tryAcquire(this)) {
        qDebug() << "grab_run_busy" << m_name;
        return Refused;
    }
    m_running = true;
    AccountSession::instance()->setRunGoing(true);
    m_accountRound = AccountSession::instance()->round();
    m_pass = 0;
    m_page->runStarts();
    emit runStarted();

    QPointer<GrabRunCoordinator> self(this);
    bool previousPassApplied = true;
    for (;;) {
        ++m_pass;
        m_page->waitBeforePass(m_pass, previousPassApplied);
        if (!self)
            return Abandoned;
        if (const int reason = stopReason(); reason >= 0) {
            finish(EndReason(reason));
            return EndReason(reason);
        }

        const QList<GrabRunRow> rows = m_page->rowsOfPass(m_pass);
        emit passStarted(m_pass, rows.size());
        if (!self)
            return Abandoned;
        bool anyRowLeft = false;
        bool applied = false;
        for (int position = 0; position < rows.size(); ++position) {
            if (const int reason = stopReason(); reason >= 0) {
                finish(EndReason(reason));
                return EndReason(reason);
            }
            GrabRunRow row = rows.at(position);
            const GrabRunPage::RowCheck check = m_page->checkRow(row, position);
            if (check != GrabRunPage::RowCheck::Gone)
                anyRowLeft = true;
            if (check != GrabRunPage::RowCheck::Apply)
                continue;

            m_page->rowStarts(row);
            QString caption;
            // A copy: a login during the apply replaces the list.
            QList<QPointer<WebBrowserClick>> drivers;
            for (WebBrowserClick* driver : qAsConst(G_LOGIN_BROWSERS))
                drivers.append(driver);
            for (const QPointer<WebBrowserClick>& driver : qAsConst(drivers)) {
                if (!driver || driver->isRetired() || AppShutdown::isClosing())
                    continue;
                applied = true;
                EndReason reason = Paused;
                const Applied outcome = applyThrough(driver, row, caption, position, &reason);
                if (outcome == Applied::Abandoned)
                    return Abandoned;
                if (outcome == Applied::Stop)
                    return reason;
            }
        }
        // Every row of the pass was removed meanwhile, or the table has none left at all.
        if ((!rows.isEmpty() && !anyRowLeft) || (rows.isEmpty() && !m_page->hasRows())) {
            finish(RowsGone);
            return RowsGone;
        }
        previousPassApplied = applied;
    }
}

GrabRunCoordinator::Applied GrabRunCoordinator::applyThrough(
    WebBrowserClick* first, GrabRunRow& row, QString& caption, int position, EndReason* reason)
{
    QPointer<GrabRunCoordinator> self(this);
    QPointer<WebBrowserClick> driver(first);
    bool renewed = false;
    while (driver) {
        m_page->applyStarts(row);
        emit rowApplying(row.row, row.link);
        if (!self)
            return Applied::Abandoned;
        driver->clickApplyButton(ProductLink::withTimeParameter(row.link, Clock::now().time()), caption);
        if (!self)
            return Applied::Abandoned;
        const QString openFailure = driver ? driver->openFailure() : QString();
        if (driver && !driver->sessionLost() && !openFailure.isEmpty()) {
            qDebug() << "apply_open_failed" << m_name << m_pass << position << openFailure;
            const QString state = m_page->showOpenFailure(row, openFailure);
            emit applyResult(row.row, row.link, QString(), state, m_pass);
            return self ? Applied::Done : Applied::Abandoned;
        }
        if (!driver || !driver->sessionLost()) {
            const QString readCaption = caption;
            const QString state = m_page->takeResult(row, caption, m_pass, position);
            emit applyResult(row.row, row.link, readCaption, state, m_pass);
            return self ? Applied::Done : Applied::Abandoned;
        }

        // The site served a visitor's page: hold here, log in again, apply for this product once more.
        qDebug() << "session_expired" << m_name << m_pass << position << row.link;
        const QString readCaption = caption;
        caption.clear();
        m_page->showSessionLost(row);
        emit applyResult(row.row, row.link, readCaption, kSessionLostState, m_pass);
        if (!self)
            return Applied::Abandoned;
        SessionKeeper* keeper = SessionKeeper::instance();
        if (renewed) {
            keeper->giveUp();
            *reason = SessionExpired;
            finish(SessionExpired);
            return Applied::Stop;
        }
        WebBrowserClick* next = nullptr;
        const SessionKeeper::Outcome outcome = keeper->renew(driver, &next);
        if (!self)
            return Applied::Abandoned;
        if (outcome != SessionKeeper::Outcome::Renewed) {
            *reason = outcome == SessionKeeper::Outcome::Closing ? Closing
                : outcome == SessionKeeper::Outcome::Cancelled   ? LoggedOut
                                                                 : SessionExpired;
            finish(*reason);
            return Applied::Stop;
        }
        if (const int stop = stopReason(); stop >= 0) {
            *reason = EndReason(stop);
            finish(*reason);
            return Applied::Stop;
        }
        driver = next;
        renewed = true;
    }
    return Applied::Done;
}
