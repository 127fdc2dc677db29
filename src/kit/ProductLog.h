#pragma once

#include <QLoggingCategory>

// The per-product diagnostic lines (one or more per collected product or custom link). They are many,
// so they are formatted only while the diagnostic log takes them: qCDebug checks the category first.
// The lines themselves are the same as plain qDebug lines.
Q_DECLARE_LOGGING_CATEGORY(lcProductLines)

namespace ProductLog {

// Set by the log handler when it is installed: on while lines go to a file or are passed on.
void setEnabled(bool on);

} // namespace ProductLog
