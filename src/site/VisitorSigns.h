#pragma once

#include <QString>

// The signs by which a page shows that its reader has no login session: the login form's password
// input (an <input> named "pass"), or the site's login anchor (an element whose click handler opens
// the site's login box, onclick="showLogin..."). The login check and the product-detail cutting
// rely on the same two signs, and so does the apply's click script (PageScripts::clickFirstWithClass).
// The element lists are the browser's records; any element type with isInput, name and onclick will do.
namespace VisitorSigns {

bool isPasswordInput(bool isInput, const QString& name);
bool isLoginAnchor(const QString& onclick);

template<typename Elements>
bool hasPasswordInput(const Elements& elements)
{
    for (const auto& element : elements) {
        if (isPasswordInput(element.isInput, element.name))
            return true;
    }
    return false;
}

template<typename Elements>
bool hasLoginAnchor(const Elements& elements)
{
    for (const auto& element : elements) {
        if (isLoginAnchor(element.onclick))
            return true;
    }
    return false;
}

// True when the page was served to a visitor: either sign is present.
template<typename Elements>
bool isVisitorPage(const Elements& elements)
{
    return hasPasswordInput(elements) || hasLoginAnchor(elements);
}

} // namespace VisitorSigns
