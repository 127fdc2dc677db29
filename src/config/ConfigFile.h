#pragma once

#include <QString>

// How the configuration file encodes its text values. Writing the file is Settings' alone.
namespace ConfigFile {

// Base64 of the UTF-8 bytes.
QString encodeBase64(const QString& text);
QString decodeBase64(const QString& stored);

} // namespace ConfigFile
