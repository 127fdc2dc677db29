#pragma once

#include <QString>

namespace TextCut {

// The text between the first start marker (found at a position above 0) and the next end marker
// searched from the start marker's own position; double quotes removed, trimmed; empty when not found.
QString getSubStr(const QString& source, const QString& start, const QString& end);

} // namespace TextCut
