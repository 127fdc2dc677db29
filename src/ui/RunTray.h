#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class GrabRunEngine;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon, where the desktop has a tray: its tooltip tells whether a run goes and which pass
// ("枚举抢购 第12轮", "未在抢购", or why it waits for the site) and the next daily start, and its menu shows the
// window, pauses the run or quits, so a run can be left alone with the window hidden.
class RunTray : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> showWindow;
        std::function<void()> pauseRun;
        std::function<void()> quit;
    };

    explicit RunTray(Actions actions, QObject* parent = nullptr);
    ~RunTray() override;

    // Whether the desktop shows tray icons now (tests may decide it).
    static bool desktopHasTray();
    static void setDesktopHasTrayForTests(bool has);
    static void resetDesktopHasTrayForTests();

    void show();
    QString toolTip() const;
    // Where the icon is on the screen (empty where the tray does not say).
    QRect geometry() const;
    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* icon() const { return m_icon; }
    QAction* showAction() const { return m_showAction; }
    QAction* pauseAction() const { return m_pauseAction; }
    QAction* quitAction() const { return m_quitAction; }

    // The tab text of a run, by the coordinator's name.
    static QString tabOf(const GrabRunEngine* run);

private:
    void follow(GrabRunEngine* run);
    void refresh();

    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
    QAction* m_showAction = nullptr;
    QAction* m_pauseAction = nullptr;
    QAction* m_quitAction = nullptr;
    QPointer<GrabRunEngine> m_run;
    QString m_siteWaiting; // why the run waits for the site, while it does
};
