#include "run/AccountApplies.h"

#include "accounts/AccountSession.h"
#include "accounts/SessionKeeper.h"
#include "browser/WebBrowserClick.h"

AccountApplies::AccountApplies(QObject* parent)
    : ApplyService(parent)
{
    connect(AccountSession::instance(), &AccountSession::stateChanged, this, &ApplyService::loginChanged);
    connect(SessionKeeper::instance(), &SessionKeeper::renewEnded, this,
        [this](SessionKeeper::Outcome outcome, WebBrowserClick*) { renewEnded(int(outcome)); });
}

WebBrowserClick* AccountApplies::driver() const
{
    for (WebBrowserClick* driver : AccountSession::instance()->drivers()) {
        if (!driver->isRetired())
            return driver;
    }
    return nullptr;
}

ApplyService::Login AccountApplies::login() const
{
    switch (AccountSession::instance()->state()) {
    case AccountSession::State::LoggedIn:
    case AccountSession::State::Renewing:
        // While the site's session is renewed the login still stands.
        return driver() ? Login::Ready : Login::LoggedOut;
    case AccountSession::State::LoggingIn:
        return Login::LoggingIn;
    case AccountSession::State::Expired:
        return Login::Expired;
    case AccountSession::State::LoggedOut:
        break;
    }
    return Login::LoggedOut;
}

int AccountApplies::loginRound() const
{
    return AccountSession::instance()->round();
}

QString AccountApplies::account() const
{
    const QString account = AccountSession::instance()->account();
    if (!account.isEmpty())
        return account;
    WebBrowserClick* browser = driver();
    return browser ? browser->account() : QString();
}

int AccountApplies::freePages() const
{
    return driver() && !m_request ? 1 : 0;
}

bool AccountApplies::startApply(quint64 ticket, const QString& url)
{
    WebBrowserClick* browser = driver();
    if (!browser || m_request)
        return false;
    m_request = Request{ticket, url, browser};
    connect(browser, &WebBrowserClick::applyFinished, this, &AccountApplies::browserFinished, Qt::UniqueConnection);
    connect(browser, &QObject::destroyed, this, &AccountApplies::browserGone, Qt::UniqueConnection);
    m_lastDriver = browser;
    // A browser still busy with an apply nobody waits for (a run whose tab went) takes this one
    // when that one has ended.
    if (!browser->isApplying())
        send();
    return true;
}

void AccountApplies::send()
{
    if (!m_request || m_request->sent)
        return;
    if (!m_request->browser || !m_request->browser->clickApplyButton(m_request->url)) {
        // Retired this instant: given up with its login.
        ApplyOutcome cancelled;
        cancelled.cancelled = true;
        answer(cancelled);
        return;
    }
    m_request->sent = true;
}

void AccountApplies::browserFinished(const ApplyOutcome& outcome)
{
    if (!m_request || sender() != m_request->browser)
        return;
    if (!m_request->sent) {
        // The apply that ended was another's: ours goes out now.
        send();
        return;
    }
    answer(outcome);
}

void AccountApplies::browserGone()
{
    if (!m_request || m_request->browser)
        return;
    ApplyOutcome cancelled;
    cancelled.cancelled = true;
    answer(cancelled);
}

void AccountApplies::answer(const ApplyOutcome& outcome)
{
    const quint64 ticket = m_request->ticket;
    m_request.reset();
    emit applied(ticket, outcome);
    emit pageFreed();
}

void AccountApplies::renewLogin()
{
    m_renewing = true;
    SessionKeeper::instance()->renew(m_lastDriver);
}

void AccountApplies::renewEnded(int outcome)
{
    if (!m_renewing)
        return;
    m_renewing = false;
    switch (SessionKeeper::Outcome(outcome)) {
    case SessionKeeper::Outcome::Renewed:
        emit renewalEnded(Renewal::Renewed);
        return;
    case SessionKeeper::Outcome::Failed:
        emit renewalEnded(Renewal::Failed);
        return;
    case SessionKeeper::Outcome::Closing:
        emit renewalEnded(Renewal::Closing);
        return;
    case SessionKeeper::Outcome::Cancelled:
        emit renewalEnded(Renewal::Cancelled);
        return;
    }
}

void AccountApplies::giveUpLogin()
{
    SessionKeeper::instance()->giveUp();
}

void AccountApplies::setRunGoing(bool going)
{
    AccountSession::instance()->setRunGoing(going);
}
