#include "ui/RunTray.h"

#include "kit/AppPaths.h"
#include "kit/DesktopNotifier.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"
#include "run/ScheduledStart.h"
#include "run/SiteOutage.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// -1: ask the desktop; 0 or 1: decided by a test.
int g_trayForTests = -1;

} // namespace

RunTray::RunTray(Actions actions, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>())
{
    m_showAction = m_menu->addAction(QStringLiteral("显示主窗口"));
    m_pauseAction = m_menu->addAction(QStringLiteral("暂停抢购"));
    m_menu->addSeparator();
    m_quitAction = m_menu->addAction(QStringLiteral("退出"));
    // Queued: each may open a question or end the process, which a menu's own signal must not wait for.
    connect(m_showAction, &QAction::triggered, this, [this] { m_actions.showWindow(); }, Qt::QueuedConnection);
    connect(m_pauseAction, &QAction::triggered, this, [this] { m_actions.pauseRun(); }, Qt::QueuedConnection);
    connect(m_quitAction, &QAction::triggered, this, [this] { m_actions.quit(); }, Qt::QueuedConnection);

    m_icon = new QSystemTrayIcon(QIcon(AppPaths::appFolder() + QStringLiteral("/icon/tray.png")), this);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            m_actions.showWindow();
    });

    // Notices that go to the tray use this icon, never one of their own beside it.
    DesktopNotifier::instance()->useTrayIcon(m_icon);

    GrabRunLock* lock = GrabRunLock::instance();
    connect(lock, &GrabRunLock::activeRunChanged, this, &RunTray::follow);
    connect(ScheduledStart::news(), &ScheduledStartNews::changed, this, &RunTray::refresh);
    follow(lock->activeRun());
}

RunTray::~RunTray() = default;

bool RunTray::desktopHasTray()
{
    if (g_trayForTests >= 0)
        return g_trayForTests == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void RunTray::setDesktopHasTrayForTests(bool has)
{
    g_trayForTests = has ? 1 : 0;
}

void RunTray::resetDesktopHasTrayForTests()
{
    g_trayForTests = -1;
}

void RunTray::show()
{
    m_icon->show();
}

QString RunTray::toolTip() const
{
    return m_icon->toolTip();
}

QRect RunTray::geometry() const
{
    return m_icon->geometry();
}

QString RunTray::tabOf(const GrabRunEngine* run)
{
    if (!run)
        return QString();
    return run->name() == QLatin1String("zi") ? QStringLiteral("自定义抢购") : QStringLiteral("枚举抢购");
}

void RunTray::follow(GrabRunEngine* run)
{
    if (m_run) {
        disconnect(m_run, nullptr, this, nullptr);
        disconnect(m_run->siteOutage(), nullptr, this, nullptr);
    }
    m_run = run;
    m_siteWaiting.clear();
    if (run) {
        connect(run, &GrabRunEngine::passStarted, this, &RunTray::refresh);
        connect(run->siteOutage(), &SiteOutage::waiting, this, [this](const QString& text) {
            m_siteWaiting = text;
            refresh();
        });
        connect(run->siteOutage(), &SiteOutage::ended, this, [this] {
            m_siteWaiting.clear();
            refresh();
        });
    }
    refresh();
}

void RunTray::refresh()
{
    QString text = QStringLiteral("未在抢购");
    if (m_run) {
        text = tabOf(m_run);
        if (m_run->pass() > 0)
            text += QStringLiteral(" 第%1轮").arg(m_run->pass());
        if (!m_siteWaiting.isEmpty())
            text += QStringLiteral("：") + m_siteWaiting;
    }
    // With the window hidden, the next daily start is said where the user looks.
    if (const ScheduledStart* next = ScheduledStart::earliest())
        text += QLatin1Char('\n') + next->nextStartText();
    m_icon->setToolTip(text);
    m_pauseAction->setEnabled(!m_run.isNull());
}
