#include "run/GrabRunCoordinator.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "browser/WebBrowserClick.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"
#include "run/GrabRunLock.h"
#include "run/ProductRowModel.h"
#include "run/SiteOutage.h"
#include "site/ProductLink.h"
#include "site/ZiGrabStates.h"

#include <QDebug>
#include <QEventLoop>
#include <QPointer>

namespace {

// A bridge until the run itself is driven by the driver's signals: the apply and the renewal are
// requests now, waited for here.
ApplyOutcome applyAndWait(WebBrowserClick* driver, const QString& url)
{
    ApplyOutcome outcome;
    QEventLoop loop;
    QObject::connect(driver, &WebBrowserClick::applyFinished, &loop, [&](const ApplyOutcome& finished) {
        outcome = finished;
        loop.quit();
    });
    QObject::connect(driver, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (driver->clickApplyButton(url))
        loop.exec();
    return outcome;
}

SessionKeeper::Outcome renewAndWait(WebBrowserClick* expired, WebBrowserClick** renewed)
{
    SessionKeeper::Outcome outcome = SessionKeeper::Outcome::Closing; // the event loops end
    *renewed = nullptr;
    QEventLoop loop;
    QObject::connect(SessionKeeper::instance(), &SessionKeeper::renewEnded, &loop,
        [&](SessionKeeper::Outcome ended, WebBrowserClick* driver) {
            outcome = ended;
            *renewed = driver;
            loop.quit();
        });
    SessionKeeper::instance()->renew(expired);
    loop.exec();
    return outcome;
}

} // namespace

const QString GrabRunCoordinator::kSessionLostState = QStringLiteral("登录已失效");

GrabRunCoordinator::GrabRunCoordinator(const QString& name, GrabRunPage* page, ProductRowModel* model, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_page(page)
    , m_model(model)
    , m_outage(new SiteOutage(this))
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
    QPointer<GrabRunCoordinator> self(this);
    if (!releaseHeldBack() || !self)
        return;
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
    m_outage->takeHeldBack();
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
            // A copy: a login during the apply replaces the list.
            QList<QPointer<WebBrowserClick>> drivers;
            for (WebBrowserClick* driver : qAsConst(G_LOGIN_BROWSERS))
                drivers.append(driver);
            for (const QPointer<WebBrowserClick>& driver : qAsConst(drivers)) {
                if (!driver || driver->isRetired() || AppShutdown::isClosing())
                    continue;
                applied = true;
                EndReason reason = Paused;
                Applied outcome = applyThrough(driver, row, position, &reason);
                if (outcome == Applied::SiteDown) {
                    const int resume = holdForSite(row, &outcome, &reason);
                    if (resume >= 0) {
                        position = resume - 1; // the loop's step brings it to `resume`
                        break;
                    }
                }
                if (outcome == Applied::Abandoned)
                    return Abandoned;
                if (outcome == Applied::Stop)
                    return reason;
            }
        }
        // Every row of the pass was removed meanwhile, or the table has none left at all.
        if ((!rows.isEmpty() && !anyRowLeft) || (rows.isEmpty() && m_model->rowCount() == 0)) {
            finish(RowsGone);
            return RowsGone;
        }
        previousPassApplied = applied;
    }
}

void GrabRunCoordinator::takeOutcome(const GrabRunRow& row, ApplyOutcome& outcome, int position)
{
    outcome.link = row.link;
    const int number = m_model->rowOf(row.row);
    if (outcome.sessionLost) {
        qDebug() << "session_expired" << m_name << m_pass << position << row.link;
        outcome.applyState = {kSessionLostState, ProductRowModel::resultColour(), true, QString()};
        // The product keeps the state it had: the record names it as the row shows it.
        if (number >= 0)
            outcome.productState = m_model->row(number).productState;
    } else if (!outcome.openFailure.isEmpty()) {
        qDebug() << "apply_open_failed" << m_name << m_pass << position << outcome.openFailure;
        outcome.productState = ProductRowModel::openFailureState(row.link, outcome.openFailure);
    } else {
        m_page->judge(row, outcome, position);
        // An answer that keeps the row's states would keep "无法打开" for as long as the answers stay
        // the same: the page opened, so the row shows what its button read.
        if (outcome.productState.isEmpty() && number >= 0
            && m_model->row(number).productState.text == ApplyOutcome::openFailureText()) {
            outcome.productState = {
                ZiGrabStates::normalizedResult(outcome.caption), ProductRowModel::collectedColour(), false, QString()};
        }
    }
    if (number >= 0)
        outcome.title = m_model->row(number).title;
    // A result for a row that went is not shown, nor recorded as written.
    if (!m_model->takeOutcome(row.row, outcome)) {
        outcome.applyState = StateText();
        outcome.productState = StateText();
    }
    emit applyResult(row.row, outcome);
}

GrabRunCoordinator::Applied GrabRunCoordinator::applyThrough(
    WebBrowserClick* first, GrabRunRow& row, int position, EndReason* reason)
{
    QPointer<GrabRunCoordinator> self(this);
    QPointer<WebBrowserClick> driver(first);
    bool renewed = false;
    while (driver) {
        m_page->applyStarts(row);
        emit rowApplying(row.row, row.link);
        if (!self)
            return Applied::Abandoned;
        // Read before the apply: a row removed during it still names its product.
        const int number = m_model->rowOf(row.row);
        const QString title = number >= 0 ? m_model->row(number).title : QString();
        ApplyOutcome outcome = applyAndWait(driver, ProductLink::withTimeParameter(row.link, Clock::now().time()));
        if (!self)
            return Applied::Abandoned;
        outcome.title = title;
        outcome.pass = m_pass;
        if (!outcome.siteDown.isEmpty()) {
            qDebug() << "apply_site_down" << m_name << m_pass << position << outcome.siteDown;
            return m_outage->holdBack({row, outcome, position, m_pass}) ? Applied::SiteDown : Applied::Done;
        }
        // The site answered: what was kept back were those products' own failures.
        if (!releaseHeldBack())
            return Applied::Abandoned;
        takeOutcome(row, outcome, position);
        if (!self)
            return Applied::Abandoned;
        if (!outcome.sessionLost)
            return Applied::Done;

        // The site served a visitor's page: hold here, log in again, apply for this product once more.
        SessionKeeper* keeper = SessionKeeper::instance();
        if (renewed) {
            keeper->giveUp();
            *reason = SessionExpired;
            finish(SessionExpired);
            return Applied::Stop;
        }
        WebBrowserClick* next = nullptr;
        const SessionKeeper::Outcome renewal = renewAndWait(driver, &next);
        if (!self)
            return Applied::Abandoned;
        if (renewal != SessionKeeper::Outcome::Renewed) {
            *reason = renewal == SessionKeeper::Outcome::Closing ? Closing
                : renewal == SessionKeeper::Outcome::Cancelled   ? LoggedOut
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

bool GrabRunCoordinator::releaseHeldBack()
{
    QPointer<GrabRunCoordinator> self(this);
    const QList<SiteOutage::HeldOutcome> held = m_outage->takeHeldBack();
    for (SiteOutage::HeldOutcome failed : held) {
        takeOutcome(failed.row, failed.outcome, failed.position);
        if (!self)
            return false;
    }
    return true;
}

int GrabRunCoordinator::holdForSite(const GrabRunRow& row, Applied* outcome, EndReason* reason)
{
    // The outcomes of the streak are the outage's, not the products': the rows keep their states and
    // the history gets one record of the outage instead.
    const int resume = m_outage->resumePosition(m_pass);
    const QList<SiteOutage::HeldOutcome> held = m_outage->takeHeldBack();
    const QString why = held.isEmpty() ? QString() : held.last().outcome.siteDown;
    QPointer<GrabRunCoordinator> self(this);
    const SiteOutage::WaitEnd end = m_outage->waitForSite(row.link, why, [this] { return stopReason() >= 0; });
    if (!self || end == SiteOutage::WaitEnd::Abandoned) {
        *outcome = Applied::Abandoned;
        return -1;
    }
    if (end == SiteOutage::WaitEnd::Stopped) {
        const int stop = stopReason();
        *reason = stop >= 0 ? EndReason(stop) : Paused;
        finish(*reason);
        *outcome = Applied::Stop;
        return -1;
    }
    qDebug() << "site_back_resume" << m_name << m_pass << resume;
    return resume;
}
