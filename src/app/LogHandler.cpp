/*
 * Routes Qt's messages to the handler that was there before, to a dated file, or to both, as two
 * switch files decide. They are looked up once, at installation, and kept in g_log, so adding or
 * removing one later changes nothing until the next installation. Each line for the file passes
 * through logMessageHandler(), writeLogLine() and formatLine().
 */
#include "app/LogHandler.h"

#include "kit/AppPaths.h"
#include "kit/Clock.h"
#include "kit/ProductLog.h"

#include <QFile>

namespace {

struct LogState
{
    bool installed = false;
    bool forward = false;
    bool toFile = false;
    QtMessageHandler previousHandler = nullptr;
    QString fileName;
};

LogState g_log;

const char* tagFor(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "[debug] ";
    case QtWarningMsg:
        return "[warn-] ";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "[Fatal]";
    // Info messages end up here: without a tag they are left out of the file, though they are
    // still forwarded.
    default:
        return nullptr;
    }
}

} // namespace

namespace LogHandler {

void installLogHandler()
{
    // A second installation would save our own handler as the previous one, and forwarding would
    // then call itself without end.
    if (g_log.installed)
        return;
    const QString folder = AppPaths::switchFolder() + QLatin1Char('/');
    g_log.forward = QFile::exists(folder + QStringLiteral("dbgview"));
    g_log.toFile = QFile::exists(folder + QStringLiteral("debug"));
    g_log.previousHandler = qInstallMessageHandler(logMessageHandler);
    g_log.installed = true;
    // Lines that go nowhere are not even formatted.
    ProductLog::setEnabled(g_log.toFile || (g_log.forward && g_log.previousHandler));
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_log.forward && g_log.previousHandler)
        g_log.previousHandler(type, context, message);
    if (!g_log.toFile)
        return;
    if (const char* tag = tagFor(type))
        writeLogLine(message, tag);
}

QString logFileName()
{
    QString path = AppPaths::logFileStem();
    const QString dated = Clock::now().toString(QStringLiteral(".yyMMdd")) + QStringLiteral(".log");
    // The suffix goes so that the date follows the bare name: "korvel.exe" on 5 March 2024 gives
    // "korvel.240305.log".
    if (path.endsWith(QLatin1String(".exe")))
        path.chop(4);
    return path + dated;
}

QByteArray formatLine(const QDateTime& when, const char* tag, const QString& message)
{
    QByteArray line = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toLatin1();
    line += tag;
    line += message.toLocal8Bit();
    line += "\r\n";
    return line;
}

void writeLogLine(const QString& message, const char* tag)
{
    const QDateTime now = Clock::now();
    g_log.fileName = logFileName();
    // Opened and closed for each line, so a line is handed to the system at once and a new day
    // starts a new file by itself.
    QFile file(g_log.fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // lost silently
    file.write(formatLine(now, tag, message));
}

void uninstallForTests()
{
    // Skipped when nothing was installed: the saved handler is then null, and passing that would
    // put Qt's default in place of whatever handler is active.
    if (g_log.installed)
        qInstallMessageHandler(g_log.previousHandler);
    g_log = LogState();
    ProductLog::setEnabled(true);
}

} // namespace LogHandler
