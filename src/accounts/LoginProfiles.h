#pragma once

#include <QString>

// Where each account's login is kept between runs: one folder per account below
// <per-user data folder>/TarVon/profiles (owner-only), named by a hash of the account, holding
// "profile.ini" (format version, account, time of the last login) and the browser's folder "web"
// (cookies and local storage). The password is never kept here.
//
// A folder without a readable "profile.ini" of this version is not a kept login: it is ignored
// (and removed when no browser uses it), with a log line saying why.
namespace LoginProfiles {

constexpr int kVersion = 1;

QString rootFolder();
QString accountFolder(const QString& account);

// The browser folder for a login of `account`, created owner-only. Empty when it cannot be made
// or used: the login is then kept in memory only.
QString browserFolder(const QString& account);

// A login of `account` succeeded: from now on a start restores it. False when its record could not
// be written (a full disk): the login holds now but the next start will not find it.
bool recordLogin(const QString& account);

// The account whose kept login a start should check: `preferred` when it has one (nothing when it
// has none), else the most recent. Empty when there is none.
QString accountToRestore(const QString& preferred);

// Forgets the kept login of `account` at once: its record goes, the cookies of a browser still
// using it are deleted, and the folder goes as soon as no browser uses it (at the latest when the
// next start looks for kept logins).
void forget(const QString& account);

// Removes the folder of a forgotten account (no record) when no browser uses it any more. True
// when nothing of it is left (or a new login keeps it); false while a browser still uses it.
bool removeForgotten(const QString& account);

} // namespace LoginProfiles
