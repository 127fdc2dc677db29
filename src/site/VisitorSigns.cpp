/*
 * Judges a single element, while the header's templates walk whole lists; the input name matches
 * in any letter case, the handler name exactly.
 */
#include "site/VisitorSigns.h"

namespace VisitorSigns {

bool isPasswordInput(bool isInput, const QString& name)
{
    return isInput && name.toLower() == QLatin1String("pass");
}

bool isLoginAnchor(const QString& onclick)
{
    return onclick.trimmed().startsWith(QLatin1String("showLogin"));
}

} // namespace VisitorSigns
