#include "run/AccountApplies.h"

#include "accounts/AccountSession.h"
#include "accounts/SessionKeeper.h"
#include "browser/WebBrowserClick.h"

#include <QTimer>

AccountApplies::AccountApplies(QObject* parent)
    : ApplyService(parent)
{
    connect(AccountSession::instance(), &AccountSession::stateChanged, this, &ApplyService::loginChanged);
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
    return driver() && !m_applying ? 1 : 0;
}

bool AccountApplies::startApply(quint64 ticket, const QString& url)
{
    QPointer<WebBrowserClick> browser = driver();
    if (!browser || m_applying)
        return false;
    m_applying = true;
    m_lastDriver = browser;
    QPointer<AccountApplies> self(this);
    QTimer::singleShot(0, this, [self, browser, ticket, url] {
        ApplyOutcome outcome;
        if (browser)
            outcome = browser->apply(url);
        if (!self)
            return;
        AccountApplies* applies = self.data();
        // A browser retired meanwhile (logout, another login) was left before it could click.
        outcome.cancelled = !browser || (browser->isRetired() && outcome.caption.isEmpty());
        applies->m_applying = false;
        emit applies->applied(ticket, outcome);
        emit applies->pageFreed();
    });
    return true;
}

void AccountApplies::renewLogin()
{
    QPointer<WebBrowserClick> expired = m_lastDriver;
    QPointer<AccountApplies> self(this);
    QTimer::singleShot(0, this, [self, expired] {
        WebBrowserClick* renewed = nullptr;
        const SessionKeeper::Outcome outcome = SessionKeeper::instance()->renew(expired, &renewed);
        if (!self)
            return;
        AccountApplies* applies = self.data();
        switch (outcome) {
        case SessionKeeper::Outcome::Renewed:
            emit applies->renewalEnded(Renewal::Renewed);
            return;
        case SessionKeeper::Outcome::Failed:
            emit applies->renewalEnded(Renewal::Failed);
            return;
        case SessionKeeper::Outcome::Closing:
            emit applies->renewalEnded(Renewal::Closing);
            return;
        case SessionKeeper::Outcome::Cancelled:
            emit applies->renewalEnded(Renewal::Cancelled);
            return;
        }
    });
}

void AccountApplies::giveUpLogin()
{
    SessionKeeper::instance()->giveUp();
}

void AccountApplies::setRunGoing(bool going)
{
    AccountSession::instance()->setRunGoing(going);
}
