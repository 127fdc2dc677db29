// Settings::load() on its own: the reading step it starts needs the message boxes (widgets), the
// rest of Settings only Qt Core.
#include "config/ConfigTarv.h"
#include "config/Settings.h"
#include "kit/CommonKor.h"

#include <QCoreApplication>

void Settings::load()
{
    // The kit sits below the configuration: it is handed the reading step, and starts it with itself
    // as the reader's parent.
    CommonKor::setConfigLoader(&ConfigTarv::load);
    if (G_COMMON)
        G_COMMON->loadConfig();
    else
        ConfigTarv::load(QCoreApplication::instance());
}
