#pragma once

#include "run/PhoneNoticeTemplate.h"

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

// Sends phone notices to the address the user configured: a GET of the filled address, or a POST of
// the filled body when a body template is given. Nothing waits for the answer; each request ends
// after a time limit at the latest. The address may carry the user's private token, so nothing here
// logs, and an outcome never repeats the address or the network layer's own words (they quote it).
class PhoneNoticeSender : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        bool sent = false; // the service answered without an error status
        int httpStatus = 0; // 0 when no status line arrived
        QString failure; // why not, for the user and the log; empty when sent
    };
    using Done = std::function<void(const Outcome&)>;

    static constexpr int kDefaultLimitMs = 5000;

    explicit PhoneNoticeSender(QObject* parent = nullptr);
    ~PhoneNoticeSender() override;

    void setTimeLimit(int ms) { m_limitMs = ms; }
    int timeLimit() const { return m_limitMs; }

    // False, without a request, when the address template is empty. Otherwise `done` (when given)
    // runs once from the event loop, never inside send(), unless the sender is destroyed first.
    bool send(const QString& urlTemplate, const QString& bodyTemplate, const PhoneNoticeFields& fields, Done done = {});
    // Requests still waiting for their answer.
    int pending() const { return m_pending; }

private:
    QString timedOutText() const;

    QNetworkAccessManager* m_manager = nullptr;
    int m_limitMs = kDefaultLimitMs;
    int m_pending = 0;
};
