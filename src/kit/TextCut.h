#pragma once

#include <QString>
#include <QStringMatcher>
#include <QStringView>

namespace TextCut {

// The text between the first start marker (found at a position above 0) and the next end marker
// searched from the start marker's own position; double quotes removed, trimmed; empty when not found.
// Reads the source in place: only the returned text is allocated.
QString getSubStr(QStringView source, QStringView start, QStringView end);

// A marker that is searched for again and again: its search table is built once. A marker that starts
// with a character outside ASCII (rare in HTML) is found by a vectorised search for that character.
class Marker
{
public:
    explicit Marker(QStringView text)
        : m_text(text.toString())
        , m_matcher(text)
        , m_rareStart(!text.isEmpty() && text.front().unicode() >= 0x80)
    {
    }
    qsizetype in(QStringView source, qsizetype from = 0) const
    {
        return m_rareStart ? rareStartIn(source, from) : m_matcher.indexIn(source, from);
    }
    qsizetype size() const { return m_text.size(); }
    const QString& text() const { return m_text; }

private:
    qsizetype rareStartIn(QStringView source, qsizetype from) const;

    QString m_text;
    QStringMatcher m_matcher;
    bool m_rareStart;
};

// getSubStr with prepared markers.
QString getSubStr(QStringView source, const Marker& start, const Marker& end);

// The cut of getSubStr before its quotes are removed and it is trimmed; a null view when not found.
QStringView cutBetween(QStringView source, QStringView start, QStringView end);

// The text without double quotes, trimmed (quotes go first, so blanks inside quotes at the ends go too).
QString unquotedTrimmed(QStringView text);

} // namespace TextCut
