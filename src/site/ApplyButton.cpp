#include "site/ApplyButton.h"

#include <QRegularExpression>

namespace ApplyButton {

bool inPage(const QByteArray& html)
{
    // The class as a whole word of a class attribute: "btn-buy-disable" alone is not the button.
    static const QRegularExpression button(
        QStringLiteral("class\\s*=\\s*(\"[^\"]*|'[^']*|)(?<![\\w-])btn-buy(?![\\w-])"),
        QRegularExpression::CaseInsensitiveOption);
    return button.match(QString::fromUtf8(html)).hasMatch();
}

} // namespace ApplyButton
