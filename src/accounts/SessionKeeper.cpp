/*
 * Renews an expired login in the middle of a run: renew() opens a renewal round on the account
 * session, drives a fresh browser through the login and hands it to the session in place of the
 * expired driver. The round number guards the whole attempt: once the session has moved on to
 * another round, the result counts as cancelled. Failures within a round end in fail(), which
 * giveUp() also uses to close a round it has just begun.
 */
#include "accounts/SessionKeeper.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/AppShutdown.h"

#include <QDebug>
#include <QPointer>

namespace {

// One attempt and the two retries of the login panel.
constexpr int kAttempts = 3;

} // namespace

SessionKeeper* SessionKeeper::instance()
{
    static SessionKeeper* keeper = new SessionKeeper;
    return keeper;
}

SessionKeeper::Outcome SessionKeeper::renew(WebBrowserClick* expired, WebBrowserClick** renewed)
{
    *renewed = nullptr;
    if (m_renewing) {
        // The run lock lets only one run apply, so this is a second expiry inside the same re-login.
        qDebug() << "relogin_fail"
                 << "busy";
        // Returned without going through fail(): the renewal already under way keeps its round and
        // its flag, and no signal is sent.
        return Outcome::Failed;
    }
    AccountSession* session = AccountSession::instance();
    QString account = session->account();
    if (account.isEmpty())
        account = G_LOGIN_ACCOUNT.isEmpty() ? G_LOGIN_USER : G_LOGIN_ACCOUNT;
    qDebug() << "relogin_start";
    m_renewing = true;
    const int round = session->beginRenewal();
    emit renewStarted();
    // Only the password saved for this very account may be used.
    if (account.isEmpty() || G_LOGIN_USER != account || G_LOGIN_PASSWD.isEmpty())
        return fail(round, "no_saved_password");

    // The pointer turns null if the browser is destroyed while login() is working, which
    // cancelled() tests before it touches the driver.
    QPointer<WebBrowserClick> driver = new WebBrowserClick(LoginProfiles::browserFolder(account));
    session->track(driver);
    driver->setLoginUrl(G_LOGIN_URL);
    if (G_SHOW_SHENQING == 1)
        driver->showBrowserMaximized();
    enum { NoAnswer, Accepted, Refused } answer = NoAnswer;
    connect(driver, &WebBrowserClick::sigLoginSucess, this, [&answer] { answer = Accepted; });
    connect(driver, &WebBrowserClick::sigLoginFail, this, [&answer] { answer = Refused; });
    auto cancelled = [&] { return !driver || driver->isRetired() || session->round() != round; };
    for (int attempt = 1; attempt <= kAttempts && answer != Accepted; ++attempt) {
        if (AppShutdown::isClosing() || cancelled())
            break;
        qDebug() << "relogin_try" << attempt;
        // Cleared for each attempt so that the reported reason is that of the last one: two
        // refusals followed by silence end as "site_unreachable", not "login_failed".
        answer = NoAnswer;
        driver->login(account, G_LOGIN_PASSWD);
    }
    // Both lambdas hold a reference to the local `answer`, so they must be gone before this
    // function returns.
    if (driver)
        disconnect(driver, nullptr, this, nullptr);

    // Tested before cancelled(), so a shutdown that also retired the driver is still reported as
    // Closing.
    if (AppShutdown::isClosing()) {
        qDebug() << "relogin_fail"
                 << "closing";
        m_renewing = false;
        AccountSession::retire(driver);
        return Outcome::Closing;
    }
    if (cancelled()) {
        qDebug() << "relogin_fail"
                 << "cancelled";
        m_renewing = false;
        AccountSession::retire(driver);
        return Outcome::Cancelled;
    }
    if (answer != Accepted) {
        AccountSession::retire(driver);
        // Refused: the form was not accepted or its page not readable; no answer: it never loaded.
        return fail(round, answer == Refused ? "login_failed" : "site_unreachable");
    }
    m_renewing = false;
    // The session has the last word: if it turns the driver down, the outcome is Cancelled and no
    // success signal goes out.
    if (!session->renewed(round, expired, driver)) {
        qDebug() << "relogin_fail"
                 << "cancelled";
        return Outcome::Cancelled;
    }
    qDebug() << "relogin_ok";
    emit renewSucceeded();
    *renewed = driver;
    return Outcome::Renewed;
}

void SessionKeeper::giveUp()
{
    // Set by hand because no renew() is running here; fail() clears it again. Listeners get
    // renewFailed without a renewStarted before it.
    m_renewing = true;
    AccountSession* session = AccountSession::instance();
    fail(session->beginRenewal(), "expired_again");
}

SessionKeeper::Outcome SessionKeeper::fail(int round, const char* why)
{
    // The flag and the session's state are settled before the signal, so a slot on renewFailed
    // already finds isRenewing() false.
    qDebug() << "relogin_fail" << why;
    m_renewing = false;
    AccountSession::instance()->renewalFailed(round);
    emit renewFailed();
    return Outcome::Failed;
}
