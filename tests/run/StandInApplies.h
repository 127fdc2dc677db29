#pragma once

// A stand-in for the account's browsers in engine tests: applies answer after a set time with what
// a script says, the login's state is set by the test, renewals answer as told. No web engine.

#include "run/ApplyService.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>

class StandInApplies : public ApplyService
{
public:
    // The outcome of the n-th apply (0-based) of `url` (without its time parameter).
    using Script = std::function<ApplyOutcome(const QString& link, int nth)>;

    StandInApplies()
    {
        m_answer.setSingleShot(true);
        connect(&m_answer, &QTimer::timeout, this, &StandInApplies::answer);
    }

    Login login() const override { return m_login; }
    int loginRound() const override { return m_round; }
    QString account() const override { return QStringLiteral("demo"); }
    int freePages() const override { return m_login == Login::Ready && !m_busy ? 1 : 0; }
    bool startApply(quint64 ticket, const QString& url) override
    {
        if (freePages() == 0)
            return false;
        m_busy = true;
        m_ticket = ticket;
        m_link = url.left(url.indexOf(QLatin1String("?time=")));
        m_started.append(m_link);
        m_answer.start(m_answerMs);
        return true;
    }
    void renewLogin() override
    {
        ++m_renewals;
        m_login = Login::LoggingIn;
        QTimer::singleShot(m_answerMs, this, [this] {
            m_login = m_renewal == Renewal::Renewed ? Login::Ready : Login::Expired;
            emit renewalEnded(m_renewal);
        });
    }
    void giveUpLogin() override
    {
        m_login = Login::Expired;
        ++m_givenUp;
    }
    void setRunGoing(bool going) override { m_runGoing = going; }

    void setScript(Script script) { m_script = std::move(script); }
    void setAnswerMs(int ms) { m_answerMs = ms; }
    void setRenewal(Renewal renewal) { m_renewal = renewal; }
    // A login change as the account's owner tells it; an apply in flight is given up with it, as a
    // retired browser gives up its page.
    void setLogin(Login login, bool newRound = false)
    {
        m_login = login;
        if (newRound)
            ++m_round;
        emit loginChanged();
        if (login != Login::Ready && m_busy) {
            m_answer.stop();
            ApplyOutcome cancelled;
            cancelled.cancelled = true;
            m_busy = false;
            emit applied(m_ticket, cancelled);
        }
    }

    bool busy() const { return m_busy; }
    bool runGoing() const { return m_runGoing; }
    int renewals() const { return m_renewals; }
    int givenUp() const { return m_givenUp; }
    // The links applied for, in the order the applies began.
    const QStringList& started() const { return m_started; }
    void clearStarted() { m_started.clear(); }

private:
    void answer()
    {
        const int nth = m_counts[m_link]++;
        const ApplyOutcome outcome = m_script ? m_script(m_link, nth) : ApplyOutcome();
        m_busy = false;
        emit applied(m_ticket, outcome);
        emit pageFreed();
    }

    QTimer m_answer;
    Script m_script;
    Login m_login = Login::Ready;
    Renewal m_renewal = Renewal::Renewed;
    int m_round = 1;
    int m_answerMs = 20;
    bool m_busy = false;
    bool m_runGoing = false;
    quint64 m_ticket = 0;
    QString m_link;
    QStringList m_started;
    QHash<QString, int> m_counts;
    int m_renewals = 0;
    int m_givenUp = 0;
};
