#pragma once

#include <QString>
#include <QStringList>

// The program's options (`--tray`, `--version`, `--help`) and the ones the application object takes
// itself (-platform, -style, ...). Anything else is refused before a window or a display is needed.
namespace CommandLine {

// `--tray`: the window starts hidden, with the tray icon (how the desktop starts the program at login).
bool startsInTray(const QStringList& arguments);

// The text to print for `--version` or `--help` given as the only argument; empty otherwise.
QString infoText(const QStringList& arguments);

// The first argument that is neither the program's nor the application object's own; empty when
// every argument is known.
QString unknownArgument(const QStringList& arguments);

// Handles what needs no window: an information option prints its text (exit code 0), an unknown
// argument prints the usage text to standard error (exit code 1). Returns that exit code, or -1
// when the program starts.
int handleWithoutWindow(int argc, char** argv);

} // namespace CommandLine
