#pragma once

#include <QString>

// Where the program finds its files. Tests point the application folder at a temporary folder.
namespace AppPaths {

// The folder that holds the executable (or the test override).
QString appFolder();
void setAppFolderForTests(const QString& folder);

// The executable's full path (or the test override), used for the log file name.
QString executablePath();
void setExecutablePathForTests(const QString& path);

// Base of the per-user data folder ("APPDATA" on Windows), decoded; empty when unknown.
QString appDataBase();
void setAppDataBaseForTests(const QString& folder); // empty: back to the real folder

// The per-user configuration folder that holds the key of the stored secrets.
QString userConfigFolder();

} // namespace AppPaths
