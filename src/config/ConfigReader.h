#pragma once

#include <QString>

// Reads the configuration file into the G_ configuration values. Needs no widgets, so the
// reading can be exercised on its own with any file content.
namespace ConfigReader {

// "tarvon.xdv" and its full path in the application folder.
QString fileName();
QString filePath();

// Every value back to its default, then every key the file holds; a file that cannot be read or
// parsed leaves the defaults. The file is only read, never written.
void readFile(const QString& path);

} // namespace ConfigReader
