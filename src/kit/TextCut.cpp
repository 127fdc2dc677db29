#include "kit/TextCut.h"

namespace TextCut {

namespace {

// The cut between the markers found at s and e (see getSubStr); a null view when there is none.
QStringView cutAt(QStringView source, qsizetype s, qsizetype startSize, qsizetype e)
{
    if (e <= s)
        return QStringView();
    const qsizetype from = s + startSize;
    const qsizetype length = e - s - startSize;
    return length < 0 ? source.mid(from) : source.mid(from, length);
}

} // namespace

qsizetype Marker::rareStartIn(QStringView source, qsizetype from) const
{
    const QChar first = m_text.front();
    const QStringView rest = QStringView(m_text).mid(1);
    for (;;) {
        const qsizetype at = source.indexOf(first, from);
        if (at < 0)
            return -1;
        if (source.mid(at + 1).startsWith(rest))
            return at;
        from = at + 1;
    }
}

QString getSubStr(QStringView source, const Marker& start, const Marker& end)
{
    const qsizetype s = start.in(source);
    if (s <= 0)
        return QString();
    const QStringView cut = cutAt(source, s, start.size(), end.in(source, s));
    return cut.isNull() ? QString() : unquotedTrimmed(cut);
}

QStringView cutBetween(QStringView source, QStringView start, QStringView end)
{
    const qsizetype s = source.indexOf(start);
    // Positions count from 1: a start marker first found at 0 gives nothing.
    if (s <= 0)
        return QStringView();
    return cutAt(source, s, start.size(), source.indexOf(end, s));
}

QString unquotedTrimmed(QStringView text)
{
    // Removing the quotes and then trimming equals skipping blanks and quotes alike at both ends and
    // dropping the quotes in between.
    auto dropped = [](QChar c) { return c == QLatin1Char('"') || c.isSpace(); };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && dropped(text[first]))
        ++first;
    while (last > first && dropped(text[last - 1]))
        --last;
    const QStringView inner = text.mid(first, last - first);
    if (!inner.contains(QLatin1Char('"')))
        return inner.toString();
    QString out;
    out.reserve(inner.size());
    for (const QChar c : inner) {
        if (c != QLatin1Char('"'))
            out.append(c);
    }
    return out;
}

QString getSubStr(QStringView source, QStringView start, QStringView end)
{
    const QStringView cut = cutBetween(source, start, end);
    return cut.isNull() ? QString() : unquotedTrimmed(cut);
}

} // namespace TextCut
