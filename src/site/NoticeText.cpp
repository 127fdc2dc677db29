#include "site/NoticeText.h"

#include <QList>

namespace NoticeText {

namespace {

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString clean(const QString& text, int maxChars)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), qsizetype(maxChars) * 2 + 2));
    bool blank = false;
    int chars = 0;
    bool cut = false;
    const QList<uint> characters = text.toUcs4();
    for (const uint character : characters) {
        const char32_t c = character;
        if (isBidiControl(c) || c == 0xFEFF)
            continue;
        const QChar::Category category = QChar::category(c);
        const bool space = QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
        if (space) {
            blank = !out.isEmpty();
            continue;
        }
        if (category == QChar::Other_Format || category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate)
            continue;
        if (chars + (blank ? 1 : 0) >= maxChars) {
            cut = true;
            break;
        }
        if (blank) {
            out += QLatin1Char(' ');
            ++chars;
            blank = false;
        }
        out += QString::fromUcs4(&c, 1);
        ++chars;
    }
    if (cut)
        out += QChar(0x2026);
    return out;
}

} // namespace NoticeText
