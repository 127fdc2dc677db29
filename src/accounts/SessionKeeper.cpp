#include "accounts/SessionKeeper.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "browser/NextTurn.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/AppShutdown.h"

#include <QDebug>

namespace {

// One attempt and the two retries of the login panel.
constexpr int kAttempts = 3;

} // namespace

SessionKeeper* SessionKeeper::instance()
{
    static SessionKeeper* keeper = new SessionKeeper;
    return keeper;
}

void SessionKeeper::renew(WebBrowserClick* expired)
{
    if (m_renewing) {
        // One login for the account at a time: its end answers every caller.
        qDebug() << "relogin_joined";
        return;
    }
    AccountSession* session = AccountSession::instance();
    m_account = session->account();
    if (m_account.isEmpty())
        m_account = G_LOGIN_ACCOUNT.isEmpty() ? G_LOGIN_USER : G_LOGIN_ACCOUNT;
    qDebug() << "relogin_start";
    m_renewing = true;
    m_expired = expired;
    m_attempt = 0;
    m_round = session->beginRenewal();
    m_byHand = false;
    if (!m_sessionWatch)
        m_sessionWatch = connect(session, &AccountSession::stateChanged, this, &SessionKeeper::sessionChanged);
    emit renewStarted();
    // The first attempt from the event loop: the caller hears of the end after this call.
    nextTurn(this, [this] { attempt(); });
}

bool SessionKeeper::cancelled() const
{
    return !m_driver || m_driver->isRetired() || AccountSession::instance()->round() != m_round;
}

void SessionKeeper::sessionChanged(AccountSession::State state)
{
    if (!m_renewing)
        return;
    AccountSession* session = AccountSession::instance();
    if (!m_byHand) {
        if (state != AccountSession::State::LoggingIn)
            return;
        // 登录 pressed meanwhile: the user's login answers the renewal; the keeper's own browser
        // was retired with the login before.
        qDebug() << "relogin_by_hand";
        m_byHand = true;
        m_byHandRound = session->round();
        if (m_driver)
            disconnect(m_driver, nullptr, this, nullptr);
        m_driver.clear();
        return;
    }
    if (state == AccountSession::State::LoggingIn || state == AccountSession::State::Renewing)
        return;
    m_byHand = false;
    m_renewing = false;
    if (state == AccountSession::State::LoggedIn && session->round() == m_byHandRound) {
        qDebug() << "relogin_ok"
                 << "by_hand";
        const QList<WebBrowserClick*> drivers = session->drivers();
        emit renewEnded(Outcome::Renewed, drivers.isEmpty() ? nullptr : drivers.first());
        return;
    }
    // The login by hand failed (its message is the panel's), or the user logged out meanwhile.
    const bool failed = state != AccountSession::State::LoggedOut || !session->loggedOutByUser();
    qDebug() << "relogin_fail" << (failed ? "login_by_hand_failed" : "cancelled");
    emit renewEnded(failed ? Outcome::Failed : Outcome::Cancelled, nullptr);
}

void SessionKeeper::attempt()
{
    if (m_byHand)
        return;
    if (m_attempt == 0) {
        // Logged out or in before the first attempt: no browser is opened on the account's profile
        // (a logout forgets it, and a browser made afterwards would bring its folder back).
        if (AccountSession::instance()->round() != m_round) {
            finish(Outcome::Cancelled, "cancelled");
            return;
        }
        // Only the password saved for this very account may be used.
        if (m_account.isEmpty() || G_LOGIN_USER != m_account || G_LOGIN_PASSWD.isEmpty()) {
            fail("no_saved_password");
            return;
        }
        m_driver = new WebBrowserClick(LoginProfiles::browserFolder(m_account));
        AccountSession::instance()->track(m_driver);
        m_driver->setLoginUrl(G_LOGIN_URL);
        if (G_SHOW_SHENQING == 1)
            m_driver->showBrowserMaximized();
        connect(m_driver, &WebBrowserClick::sigLoginSucess, this, [this] { loginAnswered(true); });
        connect(m_driver, &WebBrowserClick::sigLoginFail, this, [this] { loginAnswered(false); });
        // A logout or another login retires the browser: its login then ends without an answer.
        connect(m_driver, &QObject::destroyed, this, [this] {
            if (m_renewing)
                loginAnswered(false);
        });
    }
    if (AppShutdown::isClosing()) {
        finish(Outcome::Closing, "closing");
        return;
    }
    if (cancelled()) {
        finish(Outcome::Cancelled, "cancelled");
        return;
    }
    ++m_attempt;
    qDebug() << "relogin_try" << m_attempt;
    m_driver->login(m_account, G_LOGIN_PASSWD);
}

void SessionKeeper::loginAnswered(bool accepted)
{
    if (!m_renewing || m_byHand)
        return;
    if (!accepted) {
        if (m_attempt < kAttempts && !AppShutdown::isClosing() && !cancelled()) {
            attempt();
            return;
        }
        if (AppShutdown::isClosing()) {
            finish(Outcome::Closing, "closing");
        } else if (cancelled()) {
            finish(Outcome::Cancelled, "cancelled");
        } else {
            // Refused: the form was not accepted or its page not readable; no answer: it never loaded.
            const bool unanswered = m_driver->loginUnanswered();
            AccountSession::retire(m_driver);
            fail(unanswered ? "site_unreachable" : "login_failed");
        }
        return;
    }
    if (AppShutdown::isClosing()) {
        finish(Outcome::Closing, "closing");
        return;
    }
    WebBrowserClick* fresh = m_driver;
    disconnect(fresh, nullptr, this, nullptr);
    m_renewing = false;
    if (!AccountSession::instance()->renewed(m_round, m_expired, fresh)) {
        qDebug() << "relogin_fail"
                 << "cancelled";
        m_driver.clear();
        emit renewEnded(Outcome::Cancelled, nullptr);
        return;
    }
    qDebug() << "relogin_ok";
    m_driver.clear();
    emit renewSucceeded();
    emit renewEnded(Outcome::Renewed, fresh);
}

void SessionKeeper::finish(Outcome outcome, const char* why)
{
    qDebug() << "relogin_fail" << why;
    m_renewing = false;
    if (m_driver) {
        disconnect(m_driver, nullptr, this, nullptr);
        AccountSession::retire(m_driver);
    }
    m_driver.clear();
    emit renewEnded(outcome, nullptr);
}

void SessionKeeper::giveUp()
{
    m_renewing = true;
    AccountSession* session = AccountSession::instance();
    m_round = session->beginRenewal();
    qDebug() << "relogin_fail"
             << "expired_again";
    m_renewing = false;
    session->renewalFailed(m_round);
    emit renewFailed();
}

void SessionKeeper::fail(const char* why)
{
    qDebug() << "relogin_fail" << why;
    m_renewing = false;
    if (m_driver)
        disconnect(m_driver, nullptr, this, nullptr);
    m_driver.clear();
    AccountSession::instance()->renewalFailed(m_round);
    emit renewFailed();
    emit renewEnded(Outcome::Failed, nullptr);
}
