#pragma once

#include <QString>

class QFileDevice;

// The reason a file could not be read or written, said to the user in Chinese. The system's own
// text (often English, sometimes Qt's translation) goes to the log, where it helps a support call.
namespace FileErrorText {

enum class Cause { NotFound, NoRights, ReadOnly, DiskFull, IsFolder, Other };

// The cause behind a C library error number (errno).
Cause causeOf(int systemError);
// The cause behind a failed file, read from its error text: Qt fills it with the system's text for
// the error number, which is kept, unlike errno, which any later call may overwrite.
Cause causeOf(const QFileDevice& file);

// The user's text for a cause; systemText is quoted only when the cause is not one of the common ones.
QString text(Cause cause, const QString& systemText);

// The user's text for a failed file; logs its name and the system's text.
QString of(const QFileDevice& file);

} // namespace FileErrorText
