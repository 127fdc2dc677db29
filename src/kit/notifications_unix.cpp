#include "kit/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

namespace DesktopBusNotifications {

bool available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon->isServiceRegistered(kService).value())
        return true;
    // A notification daemon that the bus starts on the first call.
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

bool send(const QString& applicationName, const QString& summary, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The body may be read as simple markup by the desktop: product titles go in as plain text.
    call << applicationName << uint(0) << QString() << summary << body.toHtmlEscaped() << QStringList() << QVariantMap()
         << int(-1);
    const bool sent = QDBusConnection::sessionBus().send(call);
    if (!sent)
        qDebug() << "notify_bus_fail" << QDBusConnection::sessionBus().lastError().message();
    return sent;
}

} // namespace DesktopBusNotifications
