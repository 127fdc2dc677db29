#pragma once

#include <QString>
#include <QStringView>

namespace TextCut {

// The text between the first start marker (found at a position above 0) and the next end marker
// searched from the start marker's own position; double quotes removed, trimmed; empty when not found.
// Reads the source in place: only the returned text is allocated.
QString getSubStr(QStringView source, QStringView start, QStringView end);

// The cut of getSubStr before its quotes are removed and it is trimmed; a null view when not found.
QStringView cutBetween(QStringView source, QStringView start, QStringView end);

// The text without double quotes, trimmed (quotes go first, so blanks inside quotes at the ends go too).
QString unquotedTrimmed(QStringView text);

} // namespace TextCut
