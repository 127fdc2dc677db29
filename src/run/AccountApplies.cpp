#include "run/AccountApplies.h"

#include "accounts/AccountSession.h"
#include "accounts/SessionKeeper.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "run/SiteClock.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>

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
        if (!driver->isRetired()) {
            driver->setApplyPages(G_PARALLEL_APPLIES);
            return driver;
        }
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
    // A login by hand that took a renewal's place carries the run on, as the renewal would.
    const int round = AccountSession::instance()->round();
    return m_carriedRounds.value(round, round);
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
    WebBrowserClick* browser = driver();
    return browser ? qMax(0, browser->applyPages() - int(m_requests.size())) : 0;
}

bool AccountApplies::startApply(quint64 ticket, const QString& url)
{
    if (freePages() <= 0)
        return false;
    WebBrowserClick* browser = driver();
    m_requests.append(Request {ticket, url, browser});
    connect(browser, &WebBrowserClick::applyEnded, this, &AccountApplies::browserEnded, Qt::UniqueConnection);
    connect(browser, &QObject::destroyed, this, &AccountApplies::browserGone, Qt::UniqueConnection);
    m_lastDriver = browser;
    // A page still busy with an apply nobody waits for (a run whose tab went) takes this one when
    // that one has ended.
    send();
    return true;
}

void AccountApplies::send()
{
    for (int i = 0; i < m_requests.size(); ++i) {
        Request& request = m_requests[i];
        if (request.apply != 0)
            continue;
        if (request.browser && !request.browser->isRetired() && request.browser->freeApplyPages() == 0)
            return; // a page ends an apply of someone else's first
        request.apply = request.browser ? request.browser->startApply(request.url) : 0;
        if (request.apply == 0) {
            // Retired this instant: given up with its login.
            ApplyOutcome cancelled;
            cancelled.cancelled = true;
            answer(i, cancelled);
            send(); // the others that wait
            return;
        }
    }
}

void AccountApplies::browserEnded(quint64 apply, const ApplyOutcome& outcome)
{
    for (int i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).apply == apply && m_requests.at(i).browser == sender()) {
            answer(i, outcome);
            return;
        }
    }
    // The apply that ended was another's: a request waiting for a page goes out now.
    send();
}

void AccountApplies::browserGone()
{
    // Each answer may start another request (on the next browser): look again after each.
    for (;;) {
        const auto gone = std::find_if(
            m_requests.cbegin(), m_requests.cend(), [](const Request& request) { return !request.browser; });
        if (gone == m_requests.cend())
            return;
        ApplyOutcome cancelled;
        cancelled.cancelled = true;
        answer(int(gone - m_requests.cbegin()), cancelled);
    }
}

void AccountApplies::answer(int request, const ApplyOutcome& outcome)
{
    const quint64 ticket = m_requests.takeAt(request).ticket;
    emit applied(ticket, outcome);
    emit pageFreed();
}

void AccountApplies::renewLogin()
{
    m_renewing = true;
    m_renewalRound = loginRound();
    SessionKeeper::instance()->renew(m_lastDriver);
}

void AccountApplies::renewEnded(int outcome)
{
    if (!m_renewing)
        return;
    m_renewing = false;
    switch (SessionKeeper::Outcome(outcome)) {
    case SessionKeeper::Outcome::Renewed:
        if (loginRound() != m_renewalRound)
            m_carriedRounds.insert(AccountSession::instance()->round(), m_renewalRound);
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

QString AccountApplies::lightPageUrl()
{
    QUrl url = SiteClock::probeUrlFromLoginUrl(G_LOGIN_URL);
    if (url.isEmpty())
        return QString();
    url.setPath(QStringLiteral("/robots.txt"));
    return url.toString();
}

void AccountApplies::prepare()
{
    // One page applies as it always has: nothing is asked of the site before the start.
    if (G_PARALLEL_APPLIES <= 1)
        return;
    WebBrowserClick* browser = driver();
    const QString url = lightPageUrl();
    if (!browser || url.isEmpty())
        return;
    qDebug() << "apply_pages_prepare" << browser->applyPages() << browser->prepareApplyPages(url);
}
