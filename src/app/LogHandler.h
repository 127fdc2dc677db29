#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>

// The diagnostic log: lines go to a dated file beside the executable when a "debug" file or folder
// exists there at installation (for an installed program: in the per-user state folder, see AppPaths).
namespace LogHandler {

void installLogHandler();
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
QString logFileName();
void writeLogLine(const QString& message, const char* tag);

// Line bytes: "yyyy-MM-dd hh:mm:ss.zzz " + tag + message + "\r\n".
QByteArray formatLine(const QDateTime& when, const char* tag, const QString& message);

// Tests: forget the installation so it can run again with other switch files.
void uninstallForTests();

} // namespace LogHandler
