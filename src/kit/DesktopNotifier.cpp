#include "kit/DesktopNotifier.h"

#include "kit/AppServices.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace {

// A tray icon needs a picture; the window's own icon, or a plain blue square.
QIcon fallbackIcon()
{
    QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon;
    QPixmap square(32, 32);
    square.fill(QColor(73, 165, 236));
    return QIcon(square);
}

} // namespace

DesktopNotifier* DesktopNotifier::instance()
{
    static QPointer<DesktopNotifier> notifier;
    if (!notifier) {
        notifier = new DesktopNotifier;
        AppServices::adopt(notifier);
    }
    return notifier;
}

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent)
{
    // The tray icon's window must go while the application can still take it down: as a child of
    // the application object it would be deleted after the application's widgets were, and the
    // program crashed on its way out on desktops with a tray and no notification service.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        delete m_tray;
        m_tray = nullptr;
    });
}

QString DesktopNotifier::applicationName()
{
    return QStringLiteral("Korvel");
}

DesktopNotifier::Channel DesktopNotifier::channel() const
{
    if (DesktopBusNotifications::available())
        return Channel::DesktopBus;
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
        return Channel::Tray;
    return Channel::None;
}

DesktopNotifier::Channel DesktopNotifier::notify(const QString& summary, const QString& body)
{
    if (DesktopBusNotifications::available() && DesktopBusNotifications::send(applicationName(), summary, body))
        return Channel::DesktopBus;
    if (showTrayMessage(summary, body))
        return Channel::Tray;
    qDebug() << "notify_none" << summary;
    return Channel::None;
}

void DesktopNotifier::useTrayIcon(QSystemTrayIcon* icon)
{
    m_shared = icon;
    // Its own icon, shown for an earlier notice, is not needed any more.
    if (icon && m_tray) {
        delete m_tray;
        m_tray = nullptr;
    }
}

QSystemTrayIcon* DesktopNotifier::trayIcon() const
{
    return m_shared ? m_shared.data() : m_tray;
}

bool DesktopNotifier::showTrayMessage(const QString& summary, const QString& body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    if (m_shared) {
        m_shared->show();
        m_shared->showMessage(summary, body, QSystemTrayIcon::Information, 10000);
        return true;
    }
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(fallbackIcon(), this);
        m_tray->setToolTip(applicationName());
    }
    m_tray->show();
    m_tray->showMessage(summary, body, QSystemTrayIcon::Information, 10000);
    return true;
}
