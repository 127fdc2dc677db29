#include "accounts/LoginReadiness.h"

#include "accounts/AccountSession.h"
#include "accounts/KeptLogin.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "browser/EventWait.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/AppShutdown.h"

#include <QDebug>
#include <QPointer>

namespace LoginReadiness {

namespace {

using State = AccountSession::State;

Result ready()
{
    return {Outcome::Ready, QString()};
}

Result failed(Outcome outcome, const char* log)
{
    qDebug() << "login_ready_failed" << log;
    switch (outcome) {
    case Outcome::Refused:
        return {outcome, QStringLiteral("登录已失效，用保存的密码重新登录没有成功")};
    case Outcome::SiteDown:
        return {outcome, QStringLiteral("网站没有回应，无法确认登录")};
    case Outcome::NoLogin:
        return {outcome, QStringLiteral("没有登录，也没有保存的登录或密码")};
    case Outcome::Cancelled:
        return {outcome, QStringLiteral("登录已被取消")};
    case Outcome::Ready:
        break;
    }
    return ready();
}

bool busy(State state)
{
    return state == State::LoggingIn || state == State::Renewing;
}

Result renew(WebBrowserClick* expired)
{
    WebBrowserClick* fresh = nullptr;
    switch (SessionKeeper::instance()->renew(expired, &fresh)) {
    case SessionKeeper::Outcome::Renewed:
        qDebug() << "login_ready_renewed";
        return ready();
    case SessionKeeper::Outcome::Failed:
        return failed(Outcome::Refused, "renewal");
    case SessionKeeper::Outcome::Closing:
    case SessionKeeper::Outcome::Cancelled:
        break;
    }
    return failed(Outcome::Cancelled, "renewal_cancelled");
}

// Logged out: the kept login of the saved account, else its saved password.
Result logIn(const QString& loginUrl)
{
    AccountSession* session = AccountSession::instance();
    const QString account = G_LOGIN_USER;
    if (account.isEmpty())
        return failed(Outcome::NoLogin, "no_account");
    const int round = session->round();
    QPointer<WebBrowserClick> kept = KeptLogin::open(account, loginUrl);
    if (kept && session->adoptKeptLogin(kept, account, round)) {
        qDebug() << "login_ready_kept";
        return ready();
    }
    if (AppShutdown::isClosing() || session->round() != round || session->state() != State::LoggedOut)
        return failed(Outcome::Cancelled, "login_cancelled");
    if (G_LOGIN_PASSWD.isEmpty())
        return failed(Outcome::NoLogin, "no_password");
    QPointer<WebBrowserClick> driver = session->beginLogin(account);
    driver->setLoginUrl(loginUrl);
    bool accepted = false;
    QObject::connect(driver, &WebBrowserClick::sigLoginSucess, driver, [&accepted] { accepted = true; });
    driver->login(account, G_LOGIN_PASSWD);
    if (!driver)
        return failed(Outcome::Cancelled, "login_gone");
    QObject::disconnect(driver, &WebBrowserClick::sigLoginSucess, driver, nullptr);
    if (accepted && session->loginSucceeded(driver)) {
        qDebug() << "login_ready_logged_in";
        return ready();
    }
    const bool refused = driver->loginRefused();
    session->loginFailed(driver);
    return failed(refused ? Outcome::Refused : Outcome::SiteDown, "login");
}

} // namespace

Result ensure(const QString& loginUrl, int waitMs)
{
    AccountSession* session = AccountSession::instance();
    if (busy(session->state())) {
        qDebug() << "login_ready_waiting";
        EventWait::until(waitMs, session, &AccountSession::stateChanged, [session] { return !busy(session->state()); });
        if (busy(session->state()))
            return failed(Outcome::Cancelled, "still_logging_in");
    }
    if (AppShutdown::isClosing())
        return failed(Outcome::Cancelled, "closing");
    switch (session->state()) {
    case State::LoggedIn: {
        QPointer<WebBrowserClick> driver = G_LOGIN_BROWSERS.isEmpty() ? nullptr : G_LOGIN_BROWSERS.first();
        if (!driver)
            return renew(nullptr);
        const int round = session->round();
        const WebBrowserClick::SessionCheck check = driver->checkSession(KeptLogin::homeUrl(loginUrl));
        // The check waited: the login may have been left or replaced meanwhile.
        if (!driver || session->round() != round || session->state() != State::LoggedIn)
            return failed(Outcome::Cancelled, "changed_during_check");
        if (check == WebBrowserClick::SessionCheck::LoggedIn)
            return ready();
        if (check == WebBrowserClick::SessionCheck::Unreachable)
            return failed(Outcome::SiteDown, "unreachable");
        qDebug() << "login_ready_session_ended";
        return renew(driver);
    }
    case State::Expired:
        return renew(nullptr);
    case State::LoggedOut:
        return logIn(loginUrl);
    case State::LoggingIn:
    case State::Renewing:
        break;
    }
    return failed(Outcome::Cancelled, "busy");
}

} // namespace LoginReadiness
