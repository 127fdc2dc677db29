#include "accounts/SessionKeeper.h"

#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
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

SessionKeeper::Outcome SessionKeeper::renew(WebBrowserClick* expired, WebBrowserClick** renewed)
{
    *renewed = nullptr;
    if (m_renewing) {
        // The run lock lets only one run apply, so this is a second expiry inside the same re-login.
        qDebug() << "relogin_fail"
                 << "busy";
        return Outcome::Failed;
    }
    const QString account = G_LOGIN_ACCOUNT.isEmpty() ? G_LOGIN_USER : G_LOGIN_ACCOUNT;
    qDebug() << "relogin_start";
    m_renewing = true;
    emit renewStarted();
    // Only the password saved for this very account may be used.
    if (account.isEmpty() || G_LOGIN_USER != account || G_LOGIN_PASSWD.isEmpty())
        return fail("no_saved_password");

    auto* driver = new WebBrowserClick(LoginProfiles::browserFolder(account));
    driver->setLoginUrl(G_LOGIN_URL);
    if (G_SHOW_SHENQING == 1)
        driver->showBrowserMaximized();
    enum { NoAnswer, Accepted, Refused } answer = NoAnswer;
    connect(driver, &WebBrowserClick::sigLoginSucess, this, [&answer] { answer = Accepted; });
    connect(driver, &WebBrowserClick::sigLoginFail, this, [&answer] { answer = Refused; });
    for (int attempt = 1; attempt <= kAttempts && answer != Accepted; ++attempt) {
        if (AppShutdown::isClosing())
            break;
        qDebug() << "relogin_try" << attempt;
        answer = NoAnswer;
        driver->login(account, G_LOGIN_PASSWD);
    }
    disconnect(driver, nullptr, this, nullptr);

    if (AppShutdown::isClosing()) {
        qDebug() << "relogin_fail"
                 << "closing";
        m_renewing = false;
        driver->deleteLater();
        return Outcome::Closing;
    }
    if (answer != Accepted) {
        driver->deleteLater();
        // Refused: the form was not accepted or its page not readable; no answer: it never loaded.
        return fail(answer == Refused ? "login_failed" : "site_unreachable");
    }
    // The expired driver stays alive: the list does not own it, and a caller may still hold it.
    const int position = G_LOGIN_BROWSERS.indexOf(expired);
    if (position >= 0)
        G_LOGIN_BROWSERS[position] = driver;
    LoginProfiles::recordLogin(account);
    G_LOGGED_IN = true;
    m_renewing = false;
    qDebug() << "relogin_ok";
    emit renewSucceeded();
    *renewed = driver;
    return Outcome::Renewed;
}

void SessionKeeper::giveUp()
{
    m_renewing = true;
    fail("expired_again");
}

SessionKeeper::Outcome SessionKeeper::fail(const char* why)
{
    qDebug() << "relogin_fail" << why;
    G_LOGGED_IN = false;
    m_renewing = false;
    emit renewFailed();
    return Outcome::Failed;
}
