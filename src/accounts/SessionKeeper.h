#pragma once

#include "accounts/AccountSession.h"

#include <QObject>
#include <QPointer>
#include <QString>

class WebBrowserClick;

// Logs the account in again when its session has expired during a grab run. The run holds while
// it works: a new browser on the account's profile logs in with the saved password (up to three
// attempts, as the login panel makes) and takes the expired driver's place (AccountSession).
// Without a saved password for the account, after three refused or unanswered attempts, or when
// the session is lost again at once, the login has expired for good and the run ends. A logout or
// a new login meanwhile cancels the renewal: nothing of it is kept. A login by hand begun during the
// renewal takes its place instead: its end is the renewal's end, so the run goes on with that login.
// The login panel shows each step from the account's state and the signals.
class SessionKeeper : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Renewed,
        Failed,
        Closing,
        Cancelled // the user logged out or in meanwhile
    };
    Q_ENUM(Outcome)

    static SessionKeeper* instance();

    // Called when `expired` saw a visitor's page. Returns at once; one renewEnded() follows, with the
    // driver to go on with on Renewed (else null). A renewal asked for while one is under way is
    // answered by that one.
    void renew(WebBrowserClick* expired);
    // The renewed session was lost again at once: the run gives up.
    void giveUp();

    bool isRenewing() const { return m_renewing; }

signals:
    void renewStarted();
    void renewSucceeded();
    void renewFailed();
    void renewEnded(SessionKeeper::Outcome outcome, WebBrowserClick* renewed);

private:
    SessionKeeper() = default;
    void attempt();
    void loginAnswered(bool accepted);
    bool cancelled() const;
    void finish(Outcome outcome, const char* why);
    void fail(const char* why);
    void sessionChanged(AccountSession::State state);

    bool m_renewing = false;
    bool m_byHand = false; // a login by hand took the renewal's place
    int m_byHandRound = 0;
    QMetaObject::Connection m_sessionWatch;
    int m_round = 0; // the account's round of the renewal
    int m_attempt = 0;
    QString m_account;
    QPointer<WebBrowserClick> m_expired;
    QPointer<WebBrowserClick> m_driver;
};
