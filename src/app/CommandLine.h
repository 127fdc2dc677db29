#pragma once

#include <QString>
#include <QStringList>

// The two information options. Anything else on the command line is left to the application object,
// as before; a start without options opens the window.
namespace CommandLine {

// The text to print for `--version` or `--help` given as the only argument; empty otherwise.
QString infoText(const QStringList& arguments);

// Prints the text of an information option and returns true (the caller exits with 0, no window).
bool printInfo(int argc, char** argv);

} // namespace CommandLine
