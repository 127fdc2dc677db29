#pragma once

#include <QString>

// Makes sure the account is logged in before a start that nobody watches: a login or renewal under
// way is waited for (a bounded time), a logged-in browser is asked whether the site still knows the
// session, and an ended or expired login is made again through the account's owner, with the kept
// login or the saved password. Waits with the window alive.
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

// loginUrl: the configured login page. waitMs: how long a login under way may take.
Result ensure(const QString& loginUrl, int waitMs = 60000);

} // namespace LoginReadiness
