#pragma once

#include "site/ApplyOutcome.h"

#include <QObject>
#include <QString>

// What a grab run applies through: the pages of the account's login. Every call returns at once;
// an apply's outcome comes back later as a signal carrying the request's ticket, so the run never
// waits inside a call of this interface and may keep several requests in flight.
class ApplyService : public QObject
{
    Q_OBJECT

public:
    enum class Login {
        Ready, // logged in, a browser to apply with
        LoggingIn, // a login or a renewal is under way
        LoggedOut,
        Expired // the login expired and could not be renewed
    };
    Q_ENUM(Login)
    enum class Renewal { Renewed, Failed, Closing, Cancelled };
    Q_ENUM(Renewal)

    using QObject::QObject;

    virtual Login login() const = 0;
    // Grows with every login, logout and renewal: a login begun and finished while a run waited is
    // another login, which the run does not carry over.
    virtual int loginRound() const = 0;
    // The account the applies are made with (the history names it).
    virtual QString account() const = 0;
    // Applies that may start now.
    virtual int freePages() const = 0;
    // Starts an apply of `url`: applied(ticket, outcome) follows exactly once, also when the login
    // goes meanwhile (outcome.cancelled, with the caption when the button was clicked already).
    // False, with no signal, when no page is free.
    virtual bool startApply(quint64 ticket, const QString& url) = 0;
    // The site served a visitor's page: log the account in again; renewalEnded() follows once.
    virtual void renewLogin() = 0;
    // The renewed login was lost again at once: the login has expired for good.
    virtual void giveUpLogin() = 0;
    // Whether a run goes on (a login change asks first while one does).
    virtual void setRunGoing(bool going) = 0;
    // A start comes in a few seconds: what the first applies need is made ready now, so that their
    // requests go out at the start. Returns at once; nothing follows. A service whose applies need
    // nothing made beforehand has nothing to do.
    virtual void prepare() { }

signals:
    void applied(quint64 ticket, const ApplyOutcome& outcome);
    void renewalEnded(ApplyService::Renewal outcome);
    // login(), loginRound() or the browsers changed.
    void loginChanged();
    // A page became free for the next apply.
    void pageFreed();
};
