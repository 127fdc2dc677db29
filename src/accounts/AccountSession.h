#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "browser/WebBrowserClick.h"

// The one owner of the account's login and of its browsers. The login panel, the session keeper,
// the grab runs and the timed start ask it and listen to it; G_LOGIN_BROWSERS, G_LOGGED_IN and
// G_LOGIN_ACCOUNT are its views, rewritten on every change.
//
// Every login, logout and renewal starts a new round: work begun in an older round (a login still
// under way, a kept login being checked, a renewal) finds out on return that it no longer counts,
// and its browser is retired. A replaced browser is retired: its window goes at once and it is
// deleted as soon as no wait is inside it; a forgotten account's profile folder goes after its last
// browser.
class AccountSession : public QObject
{
    Q_OBJECT

public:
    enum class State {
        LoggedOut, // no login (also after a failed one)
        LoggingIn, // the user's login is under way
        LoggedIn,
        Renewing, // the site ended the session; logging in again with the saved password
        Expired // the renewal failed: a new login is needed
    };
    Q_ENUM(State)

    static AccountSession* instance();

    State state() const { return m_state; }
    // The account of the login (also while it is logging in, renewing or expired); empty when logged out.
    QString account() const { return m_account; }
    int round() const { return m_round; }
    // A grab run goes on; the coordinator tells it.
    bool runGoing() const { return m_runGoing; }
    void setRunGoing(bool going);

    // The user's login: retires the browsers of the login before and returns the new one (on the
    // account's kept profile), which the caller starts.
    WebBrowserClick* beginLogin(const QString& account);
    // The logged-in browsers (G_LOGIN_BROWSERS), those still alive.
    QList<WebBrowserClick*> drivers() const;
    // A login made elsewhere (tests, benchmarks): `drivers` become the logged-in browsers of
    // `account` in a new round. They are let go, never retired, when the login ends.
    void adoptDrivers(const QList<WebBrowserClick*>& drivers, const QString& account);

    // The login browser of the current round, or null.
    WebBrowserClick* loginDriver() const { return m_loginDriver.data(); }
    // The site accepted `driver`'s login: false when it belongs to an older round (then retired).
    bool loginSucceeded(WebBrowserClick* driver);
    // The login failed for good: logged out, the browser retired.
    void loginFailed(WebBrowserClick* driver);

    // A kept login found valid at start: true when it is taken (the round is still `round`),
    // otherwise the browser is retired.
    bool adoptKeptLogin(WebBrowserClick* driver, const QString& account, int round);

    // The user logs out: any login or renewal under way is cancelled, the browsers retired, the
    // account's kept login forgotten (its folder removed once no browser uses it).
    void logout();
    // Logged out by logout(), not by a login that failed.
    bool loggedOutByUser() const { return m_state == State::LoggedOut && m_userLoggedOut; }

    // The session keeper: the site ended the session seen by `expired`. Returns the round of the renewal.
    int beginRenewal();
    // A browser of the renewal; retired with the rest when the renewal is cancelled.
    void track(WebBrowserClick* driver);
    // The renewal of `round` logged in with `fresh`, which takes `expired`'s place. False when the
    // round is over (logged out meanwhile): `fresh` is then retired and nothing is recorded.
    bool renewed(int round, WebBrowserClick* expired, WebBrowserClick* fresh);
    // The renewal of `round` failed for good: the login has expired.
    void renewalFailed(int round);

    // A new login panel: whatever the session held before is let go, logged out.
    void reset();

    // Retires a browser that is no longer wanted (see WebBrowserClick::retire).
    static void retire(WebBrowserClick* driver);

    // Said when a login holds but cannot be kept for the next start.
    static QString notKeptMessage();

signals:
    void stateChanged(AccountSession::State state);
    // The login holds, but its record for the next start could not be written; once per login.
    void loginNotKept(const QString& message);

private:
    AccountSession() = default;

    void setState(State state, const QString& account);
    // Browsers the session made or took over are retired by it; others (put into the view by
    // someone else) are only let go.
    void own(WebBrowserClick* driver);
    void retireOwned(WebBrowserClick* driver);
    void retireAll();
    void forgetWhenFree(const QString& account);
    void removeForgottenFolders();

    State m_state = State::LoggedOut;
    QString m_account;
    int m_round = 0;
    bool m_runGoing = false;
    bool m_userLoggedOut = false;
    QList<QPointer<WebBrowserClick>> m_drivers; // the logged-in browsers (G_LOGIN_BROWSERS)
    QPointer<WebBrowserClick> m_loginDriver;
    QList<QPointer<WebBrowserClick>> m_others; // renewal and login browsers not (yet) in m_drivers
    QList<QPointer<WebBrowserClick>> m_owned;
    QSet<QString> m_forgotten; // accounts whose folders wait for their last browser
    bool m_notKeptSaid = false;
};
