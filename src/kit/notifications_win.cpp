#include "kit/DesktopNotifier.h"

// Windows has no freedesktop notification service: notices go to the tray.
namespace DesktopBusNotifications {

bool available()
{
    return false;
}

bool send(const QString&, const QString&, const QString&)
{
    return false;
}

} // namespace DesktopBusNotifications
