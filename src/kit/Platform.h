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

// Prepares the process before the application object exists (web engine sandbox for root runs).
void prepareProcess();

} // namespace Platform
