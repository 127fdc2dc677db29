#pragma once

#include <QString>

class QWebEngineProfile;

// Browser profiles that keep their cookies and local storage on disk, one per folder. The engine
// must not run two profiles on the same folder, so every control that asks for a folder shares
// its profile; the profile goes when the last of them releases it.
namespace BrowserProfiles {

// The profile on `folder` (created when needed). Cookies are kept in the folder's file "cookies",
// session cookies too; local storage in the engine's own files; a small page cache in memory.
QWebEngineProfile* acquire(const QString& folder);
void release(QWebEngineProfile* profile);

// Whether a live profile works on `folder`; its files must then be left alone.
bool isInUse(const QString& folder);

// Deletes every cookie of the live profile on `folder`, if there is one.
void clearCookies(const QString& folder);

// The settings every profile of the program gets: no error pages, plugins, script windows or focus
// stealing.
void applyCommonSettings(QWebEngineProfile* profile);

} // namespace BrowserProfiles
