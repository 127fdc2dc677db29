#pragma once

#include <QString>
#include <QStringList>

// The two information options and `--tray`. Anything else on the command line is left to the
// application object, as before; a start without options opens the window.
namespace CommandLine {

// `--tray`: the window starts hidden, with the tray icon (how the desktop starts the program at login).
bool startsInTray(const QStringList& arguments);

// The text to print for `--version` or `--help` given as the only argument; empty otherwise.
QString infoText(const QStringList& arguments);

// Prints the text of an information option and returns true (the caller exits with 0, no window).
bool printInfo(int argc, char** argv);

} // namespace CommandLine
