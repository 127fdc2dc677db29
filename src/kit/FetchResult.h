#pragma once

#include <QByteArray>
#include <QString>

// What one plain HTTP GET gave: every byte that had arrived when it ended, and why it ended.
struct FetchResult
{
    enum class Failure {
        None,
        TimedOut, // the time limit passed first
        Refused, // the connection was refused
        HostNotFound,
        NetworkError, // any other network failure; see errorText
        HttpError, // an error status (400 and above)
        Empty, // answered, but with no bytes
        BadAddress, // the text is no usable http(s) address
    };

    QString url;
    QByteArray body;
    int httpStatus = 0; // 0 when no status line arrived
    bool timedOut = false;
    int networkError = 0; // QNetworkReply::NetworkError
    QString errorText; // the network layer's own words, for the log
    qint64 contentLength = -1; // the length the answer announced; -1 when it announced none
    QString location; // a redirect's target, resolved against url

    // True when bytes arrived without an error status: a page that can be cut (it may still be cut short).
    bool cameBack() const { return failure() == Failure::None; }
    Failure failure() const;
    // Why the address could not be fetched, for the user; empty when it came back.
    QString failureReason() const;
    // The body decoded as UTF-8 up to its first zero byte.
    QString text() const;
};
