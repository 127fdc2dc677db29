#include "kit/TextCut.h"

namespace TextCut {

QString getSubStr(const QString& source, const QString& start, const QString& end)
{
    const int s = source.indexOf(start);
    // Positions count from 1: a start marker first found at 0 gives nothing.
    if (s <= 0)
        return QString();
    const int e = source.indexOf(end, s);
    if (e <= s)
        return QString();
    const int from = s + start.size();
    const int length = e - s - start.size();
    QString cut = length < 0 ? source.mid(from) : source.mid(from, length);
    cut.remove(QLatin1Char('"'));
    return cut.trimmed();
}

} // namespace TextCut
