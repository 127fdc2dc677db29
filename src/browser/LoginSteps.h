#pragma once

#include "browser/BrowserControl.h"

#include <QList>
#include <QObject>
#include <QString>

class BoundedWait;
class PageWait;

// One login in a browser: loads the login page, fills the inputs named "name" and "pass" that come
// before the submit input, clicks it, and reads the page that answers. The form's pauses keep their
// places and their lengths as bounds, but each ends as soon as the page's own event says the step is
// done: before each button input, once the page has run what it had queued (its reactions to the
// writes among them) and its load has ended; after the submit click, once the answer page has loaded; a page that does
// not react waits as long as ever (2 s, 3 s). A page that moves on by itself meanwhile ends the login unsent, as its
// inputs are gone.
class LoginSteps : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        Accepted, // the answer page has no password input
        Refused, // the answer page shows the login form again
        Unread, // the answer page could not be read
        NotSent, // no submit input was clicked (none, the page unreadable, elsewhere or moved on)
        Unanswered // the login page did not complete in time
    };

    static constexpr int kButtonInputPauseMs = 2000;
    static constexpr int kSubmitPauseMs = 3000;

    LoginSteps(BrowserControl* browser, QObject* parent);

    // finished() follows, never inside this call.
    void start(const QString& loginUrl, const QString& account, const QString& password);
    // Ends the login under way without finished().
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void finished(LoginSteps::Answer answer);

private:
    void loginPageLoaded(bool complete);
    void fillFrom(int index);
    void buttonInputReached(int index);
    void submitAnswered();
    void answerPageLoaded();
    bool movedOn() const;
    void finish(Answer answer);

    BrowserControl* m_browser = nullptr;
    PageWait* m_pageWait = nullptr;
    BoundedWait* m_pause = nullptr;
    QString m_loginUrl;
    QString m_account;
    QString m_password;
    QList<WebElement> m_elements;
    quint64 m_formLoads = 0; // the browser's load starts when the form was read
    QString m_settleToken;
    bool m_settled = false;
    int m_submit = -1; // the submit input clicked
    quint64 m_generation = 0;
    bool m_running = false;
};
