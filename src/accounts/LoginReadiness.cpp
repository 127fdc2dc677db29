#include "accounts/LoginReadiness.h"

#include "accounts/AccountSession.h"
#include "accounts/KeptLogin.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "browser/BoundedWait.h"
#include "browser/NextTurn.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/AppShutdown.h"

#include <QDebug>
#include <QPointer>

namespace LoginReadiness {

namespace {

using State = AccountSession::State;

bool busy(State state)
{
    return state == State::LoggingIn || state == State::Renewing;
}

// One check, from the wait for a login under way to its answer; it goes once it has answered.
class Check : public QObject
{
public:
    Check(const QString& loginUrl, QObject* context, std::function<void(const Result&)> done)
        : m_loginUrl(loginUrl)
        , m_context(context)
        , m_done(std::move(done))
        , m_session(AccountSession::instance())
    { }

    void start(int waitMs)
    {
        if (!busy(m_session->state())) {
            nextTurn(this, [this] { afterLoginUnderWay(); });
            return;
        }
        qDebug() << "login_ready_waiting";
        auto* wait = new BoundedWait(this);
        wait->wakeOn(m_session, &AccountSession::stateChanged);
        wait->start(
            waitMs, [this] { return !busy(m_session->state()); },
            [this](bool ended) {
                if (!ended)
                    answer(failed(Outcome::Cancelled, "still_logging_in"));
                else
                    afterLoginUnderWay();
            });
    }

private:
    static Result failed(Outcome outcome, const char* log)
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
        return {Outcome::Ready, QString()};
    }

    void answer(const Result& result)
    {
        if (m_answered)
            return;
        m_answered = true;
        if (m_driver)
            disconnect(m_driver, nullptr, this, nullptr);
        if (m_context)
            m_done(result);
        deleteLater();
    }

    void afterLoginUnderWay()
    {
        if (AppShutdown::isClosing()) {
            answer(failed(Outcome::Cancelled, "closing"));
            return;
        }
        switch (m_session->state()) {
        case State::LoggedIn:
            checkLogin();
            return;
        case State::Expired:
            renew(nullptr);
            return;
        case State::LoggedOut:
            logIn();
            return;
        case State::LoggingIn:
        case State::Renewing:
            break;
        }
        answer(failed(Outcome::Cancelled, "busy"));
    }

    // Logged in: whether the site still knows the session.
    void checkLogin()
    {
        m_driver = G_LOGIN_BROWSERS.isEmpty() ? nullptr : G_LOGIN_BROWSERS.first();
        if (!m_driver) {
            renew(nullptr);
            return;
        }
        m_round = m_session->round();
        connect(m_driver, &WebBrowserClick::sessionChecked, this, &Check::sessionChecked, Qt::SingleShotConnection);
        connect(m_driver, &QObject::destroyed, this,
            [this] { answer(failed(Outcome::Cancelled, "changed_during_check")); });
        m_driver->checkSession(KeptLogin::homeUrl(m_loginUrl));
    }

    void sessionChecked(WebBrowserClick::SessionCheck check)
    {
        disconnect(m_driver, nullptr, this, nullptr);
        // The check took its time: the login may have been left or replaced meanwhile.
        if (m_driver->isRetired() || m_session->round() != m_round || m_session->state() != State::LoggedIn) {
            answer(failed(Outcome::Cancelled, "changed_during_check"));
            return;
        }
        if (check == WebBrowserClick::SessionCheck::LoggedIn) {
            answer({Outcome::Ready, QString()});
            return;
        }
        if (check == WebBrowserClick::SessionCheck::Unreachable) {
            answer(failed(Outcome::SiteDown, "unreachable"));
            return;
        }
        qDebug() << "login_ready_session_ended";
        renew(m_driver);
    }

    void renew(WebBrowserClick* expired)
    {
        SessionKeeper* keeper = SessionKeeper::instance();
        connect(
            keeper, &SessionKeeper::renewEnded, this,
            [this](SessionKeeper::Outcome outcome, WebBrowserClick*) {
                switch (outcome) {
                case SessionKeeper::Outcome::Renewed:
                    qDebug() << "login_ready_renewed";
                    answer({Outcome::Ready, QString()});
                    return;
                case SessionKeeper::Outcome::Failed:
                    answer(failed(Outcome::Refused, "renewal"));
                    return;
                case SessionKeeper::Outcome::Closing:
                case SessionKeeper::Outcome::Cancelled:
                    break;
                }
                answer(failed(Outcome::Cancelled, "renewal_cancelled"));
            },
            Qt::SingleShotConnection);
        keeper->renew(expired);
    }

    // Logged out: the kept login of the saved account, else its saved password.
    void logIn()
    {
        const QString account = G_LOGIN_USER;
        if (account.isEmpty()) {
            answer(failed(Outcome::NoLogin, "no_account"));
            return;
        }
        m_round = m_session->round();
        KeptLogin::open(account, m_loginUrl, this, [this, account](WebBrowserClick* kept) {
            if (kept && m_session->adoptKeptLogin(kept, account, m_round)) {
                qDebug() << "login_ready_kept";
                answer({Outcome::Ready, QString()});
                return;
            }
            if (AppShutdown::isClosing() || m_session->round() != m_round || m_session->state() != State::LoggedOut) {
                answer(failed(Outcome::Cancelled, "login_cancelled"));
                return;
            }
            if (G_LOGIN_PASSWD.isEmpty()) {
                answer(failed(Outcome::NoLogin, "no_password"));
                return;
            }
            logInWithPassword(account);
        });
    }

    void logInWithPassword(const QString& account)
    {
        m_driver = m_session->beginLogin(account);
        m_driver->setLoginUrl(m_loginUrl);
        connect(m_driver, &WebBrowserClick::sigLoginSucess, this, [this] { loginAnswered(true); });
        connect(m_driver, &WebBrowserClick::sigLoginFail, this, [this] { loginAnswered(false); });
        // Retired (the user logged out or in meanwhile): its login ends without an answer.
        connect(m_driver, &QObject::destroyed, this, [this] { answer(failed(Outcome::Cancelled, "login_gone")); });
        m_driver->login(account, G_LOGIN_PASSWD);
    }

    void loginAnswered(bool accepted)
    {
        disconnect(m_driver, nullptr, this, nullptr);
        if (accepted && m_session->loginSucceeded(m_driver)) {
            qDebug() << "login_ready_logged_in";
            answer({Outcome::Ready, QString()});
            return;
        }
        const bool refused = m_driver->loginRefused();
        m_session->loginFailed(m_driver);
        if (!refused) {
            answer(failed(Outcome::SiteDown, "login"));
            return;
        }
        // Not logged in before: nothing has expired, the saved password itself is wrong.
        qDebug() << "login_ready_failed"
                 << "password_refused";
        answer({Outcome::Refused, QStringLiteral("用保存的密码登录没有成功，网站不接受这个账号或密码")});
    }

    QString m_loginUrl;
    QPointer<QObject> m_context;
    std::function<void(const Result&)> m_done;
    AccountSession* m_session = nullptr;
    QPointer<WebBrowserClick> m_driver;
    int m_round = 0;
    bool m_answered = false;
};

} // namespace

void ensure(const QString& loginUrl, int waitMs, QObject* context, std::function<void(const Result&)> done)
{
    (new Check(loginUrl, context, std::move(done)))->start(waitMs);
}

} // namespace LoginReadiness
