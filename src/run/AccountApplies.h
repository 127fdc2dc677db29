#pragma once

#include "run/ApplyService.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class WebBrowserClick;

// The applies of the account's login: each goes to a page of the login's browser (AccountSession),
// as many at once as 同时申请商品数 allows, a renewal to the session keeper. A request made while the
// browser's pages are still busy with applies that nobody waits for any more (a run whose tab went)
// goes out as soon as a page is free.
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
    // With several applies at once: the login's pages made, if they are not, and each free one
    // loading the site's light page (lightPageUrl()), so their renderers run and the site's
    // connections are open when the first applies start. With one apply at a time nothing changes.
    void prepare() override;
    // A small page of the configured site that every site has and that runs no script.
    static QString lightPageUrl();

private:
    struct Request
    {
        quint64 ticket = 0;
        QString url;
        QPointer<WebBrowserClick> browser;
        quint64 apply = 0; // the browser's number of it; 0 while its pages end applies of someone else's
    };

    // The login's first browser that is not retired, or null; its pages as many as the setting says.
    WebBrowserClick* driver() const;
    // Sends the requests that wait for a page, oldest first, as far as pages are free.
    void send();
    void browserEnded(quint64 apply, const ApplyOutcome& outcome);
    void browserGone();
    void answer(int request, const ApplyOutcome& outcome);
    void renewEnded(int outcome);

    QList<Request> m_requests; // the applies under way, oldest first
    bool m_renewing = false;
    int m_renewalRound = 0; // the login round the renewal was asked for
    // Rounds of logins by hand that answered a renewal, to the round they carry on.
    QHash<int, int> m_carriedRounds;
    QPointer<WebBrowserClick> m_lastDriver; // the browser of the latest apply
};
