#pragma once

#include <QString>

#include <functional>

class QObject;

// Makes sure the account is logged in before a start that nobody watches: a login or renewal under
// way is waited for (a bounded time), a logged-in browser is asked whether the site still knows the
// session, and an ended or expired login is made again through the account's owner, with the kept
// login or the saved password. Nothing waits inside it: the answer comes back later.
namespace LoginReadiness {

enum class Outcome {
    Ready,
    Refused, // the site refused the saved password (or there is none for the account)
    SiteDown, // the site did not answer
    NoLogin, // never logged in, and nothing kept or saved to log in with
    Cancelled // the program closes, or the user logged out or in meanwhile
};

struct Result
{
    Outcome outcome = Outcome::NoLogin;
    QString why; // for the user; empty when ready
};

// loginUrl: the configured login page. waitMs: how long a login under way may take. Returns at once;
// `done` follows once, from the event loop, unless `context` is gone by then (the check itself runs
// to its end all the same: a login it began is the account's).
void ensure(const QString& loginUrl, int waitMs, QObject* context, std::function<void(const Result&)> done);

} // namespace LoginReadiness
