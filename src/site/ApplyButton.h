#pragma once

#include <QByteArray>
#include <QString>

// The product page's apply button: the first element whose class list holds "btn-buy" (the browser
// driver clicks that one).
namespace ApplyButton {

// Whether an element of the page's HTML carries the button's class.
bool inPage(const QByteArray& html);

} // namespace ApplyButton
