#pragma once

#include <QObject>
#include <QPointer>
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

    // The icon the program already shows in the tray: tray messages go by it, so that a notice
    // never adds a second icon beside it. Without one the notifier makes its own when it needs one.
    void useTrayIcon(QSystemTrayIcon* icon);
    // The icon the last tray message went by, or the program's (null when there is neither).
    QSystemTrayIcon* trayIcon() const;

private:
    explicit DesktopNotifier(QObject* parent = nullptr);
    bool showTrayMessage(const QString& summary, const QString& body);

    QSystemTrayIcon* m_tray = nullptr;
    QPointer<QSystemTrayIcon> m_shared;
};

// The desktop bus half, one file per platform (none on Windows).
namespace DesktopBusNotifications {

bool available();
// Sends without waiting for the answer; false when it could not be sent.
bool send(const QString& applicationName, const QString& summary, const QString& body);

} // namespace DesktopBusNotifications
