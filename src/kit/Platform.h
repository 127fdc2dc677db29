#pragma once

#include <QString>

// Operating-system specific operations; one implementation file per platform.
namespace Platform {

// Ends the process at once with the given code: no window is closed, no event loop teardown.
[[noreturn]] void exitNow(int code);

// Leaves the application folder's rights as they are (writing one log line) and returns false.
bool openAppFolderAccess(const QString& folder);

// The per-user application data base folder ("APPDATA" decoded from GBK on Windows).
QString appDataBase();

// The base of the per-user state folder ($XDG_STATE_HOME or ~/.local/state on Linux).
QString userStateBase();

// True when the current user may create files in the folder. Its permission bits count also for
// the superuser, so a folder made read-only reads as read-only for everyone.
bool folderWritable(const QString& folder);

// Prepares the process before the application object exists (web engine sandbox for root runs).
void prepareProcess();

// Whether the program starts with the user's desktop session: the user's autostart entry
// ($XDG_CONFIG_HOME/autostart/korvel.desktop) or the Run key's value on Windows. Read from the
// system each time, so it tells what the desktop will do, whoever wrote or removed the entry.
bool startsWithSession();
// Writes or removes that entry; started by it, the program opens hidden in the tray (`--tray`).
// False when the entry could not be written or removed.
bool setStartsWithSession(bool on);
// Where that entry is, for messages and logs.
QString sessionStartEntry();

} // namespace Platform
