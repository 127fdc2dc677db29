#pragma once

#include "browser/BrowserControl.h"
#include "browser/LoginSteps.h"
#include "site/ApplyOutcome.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ApplySteps;
class PageWait;

// Drives one browser window: loads pages and waits for them, fills and submits the login form,
// clicks a product page's apply button. Created by the login panel, one per login attempt.
// Every operation is a request that returns at once; its outcome comes later as a signal, never
// inside the call. The waits are timers and the page's own events, so nothing else waits inside them.
class WebBrowserClick : public QObject
{
    Q_OBJECT

public:
    // With a profile folder the driver's browser keeps its cookies and local storage there, so a
    // login survives a restart; without one nothing is kept.
    explicit WebBrowserClick(const QString& profileFolder = QString());
    ~WebBrowserClick() override;

    void setLoginUrl(const QString& url);
    void showBrowserMaximized();
    // The user closed the shown browser window (it stays hidden until shown again).
    bool browserClosedByUser() const;

    // Logs in on the login page: exactly one of sigLoginSucess() and sigLoginFail() follows, unless
    // the driver is retired first (then neither). A login asked for while one is under way is
    // answered by that one.
    void login(const QString& account, const QString& password);
    bool isLoggingIn() const { return m_loggingIn; }
    // Whether the site refused the latest login: the form was sent and the answer showed the login
    // form again. False when the form could not be sent or the answer not read (the site unreachable).
    bool loginRefused() const { return m_loginRefused; }
    // Whether the latest login failed because its page did not complete in time (70 rounds of 250 ms).
    bool loginUnanswered() const { return m_loginUnanswered; }

    // Opens the product page and clicks its apply button: false (and no signal) when the driver is
    // retired or an apply of it is under way; otherwise exactly one applyFinished() follows, after
    // the click and the configured wait, or at once (cancelled) when the driver is retired meanwhile.
    bool clickApplyButton(const QString& url);
    // Whether an apply of any of its pages is under way.
    bool isApplying() const { return m_applying > 0; }

    // The pages applies may use at once: the login's own page and, above 1, as many more hidden
    // pages of its profile (the same cookies: the same login). They are made once and kept for
    // the driver's life, which is one login's; a smaller count leaves the pages above it unused.
    void setApplyPages(int count);
    int applyPages() const { return m_applyPageCount; }
    // Pages that can start an apply now (0 when retired).
    int freeApplyPages() const;
    // Starts an apply on the first free page: its number, which applyEnded() carries, or 0 (and no
    // signal) when retired or no page is free. applyFinished() follows as for clickApplyButton().
    quint64 startApply(const QString& url);
    // Loads `url` in each page free for an apply that the login and the session check do not use,
    // pictures refused: its renderer runs and its connections to the site are open when an apply
    // comes. Nothing follows; an apply started meanwhile replaces the load. Returns how many load.
    int prepareApplyPages(const QString& url);
    // What the latest apply learnt (also in its outcome): a visitor's page, why the page did not open.
    bool sessionLost() const { return m_lastApply.sessionLost; }
    QString openFailure() const { return m_lastApply.openFailure; }

    enum class SessionCheck { LoggedIn, LoggedOut, Unreachable };
    Q_ENUM(SessionCheck)
    // Loads `url` (the site's home page) and tells whether it still shows the login form:
    // sessionChecked() follows once. A check asked for while one is under way is answered by that one.
    void checkSession(const QString& url);

    // Destroys every driver still alive (called once before the application object goes).
    static void destroyAll();
    // Every driver alive, retired ones included.
    static QList<WebBrowserClick*> alive();

    // The browser this driver works in; null when no web engine could be started.
    BrowserControl* browserControl() const;
    // The account of the last login started with this driver, or of the kept login it was opened
    // on (the run history names it).
    QString account() const { return m_account; }
    void setAccount(const QString& account) { m_account = account; }

    // The driver is no longer wanted (replaced, logged out): its window goes at once, its operations
    // end at once (a login without a signal, an apply with a cancelled outcome, a check as
    // unreachable), and it deletes itself from the event loop once none of them is under way.
    void retire();
    bool isRetired() const { return m_retired; }

signals:
    void sigLoginSucess();
    void sigLoginFail();
    // Just before applyFinished(), with the apply's number.
    void applyEnded(quint64 apply, const ApplyOutcome& outcome);
    void applyFinished(const ApplyOutcome& outcome);
    void sessionChecked(WebBrowserClick::SessionCheck result);

private:
    void loginEnded(LoginSteps::Answer answer);
    struct ApplyPage
    {
        BrowserControl* browser = nullptr; // null for the login's own page without an engine
        ApplySteps* steps = nullptr;
        quint64 apply = 0; // the apply under way, 0 for none
    };
    void pageApplyEnded(int page, const ApplyOutcome& outcome);
    void checkPageLoaded(bool complete);
    void endCheck(SessionCheck result);
    // An operation begins or ends; a retired driver goes after the last one.
    void begin();
    void end();
    void deleteWhenFree();

    QString m_loginUrl;
    QString m_account;
    BrowserControl* m_browser = nullptr;
    LoginSteps* m_login = nullptr;
    ApplySteps* m_apply = nullptr; // the login's own page's, the first of m_applyPages
    QList<ApplyPage> m_applyPages;
    int m_applyPageCount = 1;
    quint64 m_lastApplyNumber = 0;
    quint64 m_preparations = 0; // light pages loaded by prepareApplyPages()
    PageWait* m_checkWait = nullptr;
    ApplyOutcome m_lastApply;
    bool m_loginRefused = false;
    bool m_loginUnanswered = false;
    bool m_loggingIn = false;
    int m_applying = 0; // applies under way
    bool m_checking = false;
    quint64 m_loginRound = 0; // a posted step of an ended login or check does nothing
    quint64 m_checkRound = 0;
    int m_busy = 0; // operations under way
    bool m_retired = false;
};
