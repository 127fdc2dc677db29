#include "kit/Platform.h"

#include "kit/AppShutdown.h"

#include <QDebug>

#include <cstdlib>

// The parts that are the same on every platform; the rest is in platform_<name>.cpp.
namespace Platform {

void exitNow(int code)
{
    // No teardown: the web engine and widgets are left to the operating system; only the last steps
    // (records still waiting to be written) run, and the last work (notices on their way) may end.
    AppShutdown::runLastSteps();
    AppShutdown::finishLastWork();
    std::_Exit(code);
}

bool openAppFolderAccess(const QString& folder)
{
    // The rights of the program folder are left as they are: granting every local user full control
    // would let any of them replace the program.
    qDebug() << "openAppFolderAccess_skipped" << folder;
    return false;
}

} // namespace Platform
