/*
 * Searches a page's element list for either of two signs, stopping at the first match; an empty
 * list shows neither.
 */
#include "browser/VisitorSigns.h"

namespace VisitorSigns {

bool hasPasswordInput(const QList<WebElement>& elements)
{
    for (const WebElement& element : elements) {
        // Case is ignored, but the whole name must match: "PASS" does, "password" does not.
        if (element.isInput && element.name.toLower() == QLatin1String("pass"))
            return true;
    }
    return false;
}

bool hasLoginAnchor(const QList<WebElement>& elements)
{
    for (const WebElement& element : elements) {
        // Case counts here, and only the start matters: " showLoginBox()" matches, "return
        // showLogin()" does not.
        if (element.onclick.trimmed().startsWith(QLatin1String("showLogin")))
            return true;
    }
    return false;
}

bool isVisitorPage(const QList<WebElement>& elements)
{
    return hasPasswordInput(elements) || hasLoginAnchor(elements);
}

} // namespace VisitorSigns
