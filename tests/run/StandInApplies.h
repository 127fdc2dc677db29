#pragma once

// A stand-in for the account's browsers in engine tests: applies answer after a set time with what
// a script says, on as many pages as set (one unless told), the login's state is set by the test,
// renewals answer as told. No web engine.

#include "run/ApplyService.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <functional>

class StandInApplies : public ApplyService
{
public:
    // The outcome of the n-th apply (0-based) of `url` (without its time parameter).
    using Script = std::function<ApplyOutcome(const QString& link, int nth)>;

    // How long the apply of `link` takes; the same for every link unless set.
    using AnswerTime = std::function<int(const QString& link)>;

    StandInApplies() = default;

    Login login() const override { return m_login; }
    int loginRound() const override { return m_round; }
    QString account() const override { return QStringLiteral("demo"); }
    int freePages() const override { return m_login == Login::Ready ? m_pages - int(m_inFlight.size()) : 0; }
    bool startApply(quint64 ticket, const QString& url) override
    {
        if (freePages() <= 0)
            return false;
        const QString link = url.left(url.indexOf(QLatin1String("?time=")));
        m_inFlight.insert(ticket, link);
        m_started.append(link);
        m_mostInFlight = qMax(m_mostInFlight, int(m_inFlight.size()));
        QTimer::singleShot(m_answerTime ? m_answerTime(link) : m_answerMs, this, [this, ticket] { answer(ticket); });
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
    void setAnswerTime(AnswerTime time) { m_answerTime = std::move(time); }
    void setPages(int pages) { m_pages = pages; }
    void setRenewal(Renewal renewal) { m_renewal = renewal; }
    // What an apply given up with its login answers: by default nothing of the product (cancelled
    // before its button was read).
    void setGivenUpOutcome(const ApplyOutcome& outcome) { m_givenUpOutcome = outcome; }
    // A login change as the account's owner tells it; the applies in flight are given up with it, as
    // a retired browser gives up its pages.
    void setLogin(Login login, bool newRound = false)
    {
        m_login = login;
        if (newRound)
            ++m_round;
        emit loginChanged();
        if (login == Login::Ready)
            return;
        const QList<quint64> tickets = m_inFlight.keys();
        m_inFlight.clear();
        ApplyOutcome cancelled = m_givenUpOutcome;
        cancelled.cancelled = true;
        for (const quint64 ticket : tickets) {
            emit applied(ticket, cancelled);
        }
    }

    bool busy() const { return !m_inFlight.isEmpty(); }
    int inFlight() const { return int(m_inFlight.size()); }
    // The most applies that were in flight at once.
    int mostInFlight() const { return m_mostInFlight; }
    bool runGoing() const { return m_runGoing; }
    int renewals() const { return m_renewals; }
    int givenUp() const { return m_givenUp; }
    // The links applied for, in the order the applies began.
    const QStringList& started() const { return m_started; }
    // The links whose applies answered, in the order they answered.
    const QStringList& answered() const { return m_answered; }
    void clearStarted() { m_started.clear(); }

private:
    void answer(quint64 ticket)
    {
        // Given up with its login meanwhile.
        if (!m_inFlight.contains(ticket))
            return;
        const QString link = m_inFlight.take(ticket);
        const int nth = m_counts[link]++;
        m_answered.append(link);
        const ApplyOutcome outcome = m_script ? m_script(link, nth) : ApplyOutcome();
        emit applied(ticket, outcome);
        emit pageFreed();
    }

    Script m_script;
    AnswerTime m_answerTime;
    ApplyOutcome m_givenUpOutcome;
    QMap<quint64, QString> m_inFlight; // ticket -> link
    int m_pages = 1;
    int m_mostInFlight = 0;
    Login m_login = Login::Ready;
    Renewal m_renewal = Renewal::Renewed;
    int m_round = 1;
    int m_answerMs = 20;
    bool m_runGoing = false;
    QStringList m_started;
    QStringList m_answered;
    QHash<QString, int> m_counts;
    int m_renewals = 0;
    int m_givenUp = 0;
};
