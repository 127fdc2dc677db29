#pragma once

#include "run/ApplyService.h"

#include <QPointer>
#include <QString>

#include <optional>

class WebBrowserClick;

// The applies of the account's login: each goes to the login's browser (AccountSession), a renewal
// to the session keeper. A request made while the browser is still busy with an apply that nobody
// waits for any more (a run whose tab went) goes out as soon as that one has ended.
class AccountApplies : public ApplyService
{
    Q_OBJECT

public:
    explicit AccountApplies(QObject* parent = nullptr);

    Login login() const override;
    int loginRound() const override;
    QString account() const override;
    int freePages() const override;
    bool startApply(quint64 ticket, const QString& url) override;
    void renewLogin() override;
    void giveUpLogin() override;
    void setRunGoing(bool going) override;

private:
    struct Request
    {
        quint64 ticket = 0;
        QString url;
        QPointer<WebBrowserClick> browser;
        bool sent = false; // false while the browser ends an apply of someone else's
    };

    // The login's first browser that is not retired, or null.
    WebBrowserClick* driver() const;
    void send();
    void browserFinished(const ApplyOutcome& outcome);
    void browserGone();
    void answer(const ApplyOutcome& outcome);
    void renewEnded(int outcome);

    std::optional<Request> m_request; // the apply under way
    bool m_renewing = false;
    QPointer<WebBrowserClick> m_lastDriver; // the browser of the latest apply
};
