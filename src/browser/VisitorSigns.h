#pragma once

#include "browser/BrowserControl.h"

#include <QList>

// The signs by which a page shows that its reader has no login session: the login form's password
// input (an <input> named "pass"), or the site's login anchor (an element whose click handler opens
// the site's login box, onclick="showLogin..."). The login check and the product-detail cutting
// rely on the same two signs, and so does the apply's click script (PageScripts::clickFirstWithClass).
namespace VisitorSigns {

bool hasPasswordInput(const QList<WebElement>& elements);
bool hasLoginAnchor(const QList<WebElement>& elements);

// True when the page was served to a visitor: either sign is present.
bool isVisitorPage(const QList<WebElement>& elements);

} // namespace VisitorSigns
