#pragma once

#include <QString>

// The user's own copy of the configuration file, for a program installed in a folder the user
// cannot write to.
namespace UserConfig {

// Makes sure `userFolder` holds "tarvon.xdv", copying `defaultPath` there on first start (owner-only
// rights: the file keeps the saved account). An existing copy is kept as it is. Returns false, after
// a log line, when the folder cannot be created or written, or the default cannot be read.
bool prepare(const QString& defaultPath, const QString& userFolder);

} // namespace UserConfig
