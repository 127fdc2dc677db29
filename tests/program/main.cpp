#include "app/Startup.h"
#include "kit/MessageBoxes.h"

#include <QByteArray>
#include <QFile>

// The program as tests run it in a child process. When KORVEL_MESSAGE_LOG names a file, no message
// box is shown: each one is answered at once (questions with Yes) and appended to that file as one
// UTF-8 line "title<TAB>text". The shipped program has no such switch.
int main(int argc, char** argv)
{
    const QString logFile = qEnvironmentVariable("KORVEL_MESSAGE_LOG");
    if (!logFile.isEmpty()) {
        MessageBoxes::setTestMode(true);
        MessageBoxes::setObserver([logFile](const MessageBoxes::Request& request) {
            QFile file(logFile);
            if (!file.open(QIODevice::Append))
                return;
            QString line = request.title + QLatin1Char('\t') + request.text;
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            file.write(line.toUtf8() + '\n');
        });
    }
    return runKorvel(argc, argv);
}
