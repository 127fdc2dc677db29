#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

// Tells the user something outside the window: a desktop notification where the desktop offers
// them (freedesktop notifications over the session bus), otherwise a tray message, otherwise
// nothing. Sending never waits for the desktop.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    enum class Channel { None, DesktopBus, Tray };

    static DesktopNotifier* instance();

    // The way the next notice would go.
    Channel channel() const;
    // Sends one notice; the channel it went by.
    Channel notify(const QString& summary, const QString& body);

    static QString applicationName();

private:
    explicit DesktopNotifier(QObject* parent = nullptr);
    bool showTrayMessage(const QString& summary, const QString& body);

    QSystemTrayIcon* m_tray = nullptr;
};

// The desktop bus half, one file per platform (none on Windows).
namespace DesktopBusNotifications {

bool available();
// Sends without waiting for the answer; false when it could not be sent.
bool send(const QString& applicationName, const QString& summary, const QString& body);

} // namespace DesktopBusNotifications
