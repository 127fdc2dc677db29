/*
 * Defines one logging category and switches its debug output at run time.
 */
#include "kit/ProductLog.h"

Q_LOGGING_CATEGORY(lcProductLines, "korvel.products")

namespace ProductLog {

void setEnabled(bool on)
{
    const_cast<QLoggingCategory&>(lcProductLines()).setEnabled(QtDebugMsg, on);
}

} // namespace ProductLog
