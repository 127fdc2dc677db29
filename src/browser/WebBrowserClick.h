#pragma once

#include "browser/BrowserControl.h"
#include "site/ApplyOutcome.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// Drives one browser window: loads pages and waits for them, fills and submits the login form,
// clicks a product page's apply button. Created by the login panel, one per login attempt.
// Every wait processes events, so callers may be entered again while an operation runs.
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
    bool navigateAndWait(const QString& url);
    bool fillLoginForm(const QString& account, const QString& password);
    void login(const QString& account, const QString& password);
    // Whether the site refused the latest login: the form was sent and the answer showed the login
    // form again. False when the form could not be sent or the answer not read (the site unreachable).
    bool loginRefused() const { return m_loginRefused; }
    bool clickApplyButton(const QString& url, QString& buttonText);
    // clickApplyButton with all it learnt as one value: the caption, why the page could not be opened,
    // whether it was a visitor's page.
    ApplyOutcome apply(const QString& url);
    // Whether the page of the latest clickApplyButton was served to a visitor: the session is gone.
    bool sessionLost() const { return m_sessionLost; }
    // Why the page of the latest clickApplyButton could not be opened (an HTTP error status, a
    // failed or timed-out load); empty when it opened.
    QString openFailure() const { return m_openFailure; }

    enum class SessionCheck { LoggedIn, LoggedOut, Unreachable };
    // Loads `url` (the site's home page) and tells whether it still shows the login form.
    SessionCheck checkSession(const QString& url);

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

    // The driver is no longer wanted (replaced, logged out): its window goes at once, a wait inside
    // it ends at its next round without clicking anything, and it deletes itself once no operation of
    // it is under way any more.
    void retire();
    bool isRetired() const { return m_retired; }

signals:
    void sigLoginSucess();
    void sigLoginFail();

private:
    // Counts the operations under way (they nest), so a retired driver is deleted only after the last.
    class Busy
    {
    public:
        explicit Busy(WebBrowserClick* driver);
        ~Busy();

    private:
        QPointer<WebBrowserClick> m_driver; // a test may still delete a driver inside its wait
    };

    enum class Ready { Confirmed, ReportedIsEnough };
    // Waits in rounds of 250 ms (at most 70) until the newest page is complete, or with
    // ReportedIsEnough until it has at least reported its load (the next call on it confirms it).
    bool waitForPage(Ready ready = Ready::Confirmed);
    bool loadAndWait(const QString& url, Ready ready, BrowserControl::Fetch fetch = BrowserControl::Fetch::Everything);
    // clickApplyButton without the guard against being entered again.
    bool applyOnce(const QString& url, QString& buttonText);
    enum class LoginAnswer { Accepted, Refused, Unread };
    // After the submit clicks: waits for the following page and tells whether it left the login form.
    LoginAnswer loginAnswer();
    // After an apply found no button: why the page did not open, once the engine has told.
    QString pageFailure();

    QString m_loginUrl;
    QString m_account;
    BrowserControl* m_browser = nullptr;
    bool m_sessionLost = false;
    bool m_loginRefused = false;
    QString m_openFailure;
    QString m_siteDown; // why the site could not be reached, when that is why the page did not open
    bool m_applying = false; // inside clickApplyButton
    int m_busy = 0;
    bool m_retired = false;
};
