#pragma once

#include <QString>

// Where the program finds its files. Tests point the application folder at a temporary folder.
//
// A program folder the user may write to (the build folder, an unpacked copy) keeps the
// configuration, the switch files and the log beside the executable. An installed program, whose
// folder the user cannot write to, keeps them in the user's own folders instead: the configuration in
// userConfigFolder() (copied from the one beside the executable on first start), the switch files
// and the log in userStateFolder().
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

// The per-user data folder (stored links, history, browser profiles); empty when the base is unknown.
QString dataFolder();

// The per-user configuration folder: the key of the stored secrets, and "tarvon.xdv" of an
// installed program.
QString userConfigFolder();

// The per-user state folder of an installed program: switch files and log.
QString userStateFolder();

// The folder a save dialog proposes: the user's documents when that folder exists and can be
// written, else the home folder, else the temporary one; never the program's folder.
QString saveFolder();

// True when the program folder cannot be written, so the user's files live in the per-user folders.
// Decided once per application folder.
bool usesUserFolders();

// The configuration file in use, and the default one installed beside the executable.
QString configFilePath();
QString defaultConfigPath();

// The folder where the switch files "debug" and "dbgview" are looked for.
QString switchFolder();

// The log file name before its date: the executable's path, or its name in the state folder.
QString logFileStem();

} // namespace AppPaths
