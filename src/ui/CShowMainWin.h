#pragma once

#include <functional>

#include "ui/DropShadowWidget.h"

#include <QTimer>

class QTabWidget;
class TitleWidget;
class ToolWidget;
class EnumQiangPage;
class ZiQiangPage;
class CLoginWeb;
class ApplyHistoryPage;
class RunTray;

// The frameless main window. Its constructor runs the start-up sequence and builds the content.
// It can be resized by its rim and maximised (title-bar button, double click on the title bar, the
// window manager's keys); the described size is the default and the least, and the size and place are
// kept for the next start. Closing it while a run goes or a timed start counts down asks first; where the desktop has a
// tray, minimising it while a run goes hides it to the tray (setting main/mintotray).
class CShowMainWin : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit CShowMainWin(QWidget* parent = nullptr);

    TitleWidget* titleWidget() const { return m_titleWidget; }
    ToolWidget* toolWidget() const { return m_toolWidget; }
    QTabWidget* tabWidget() const { return m_tabWidget; }
    EnumQiangPage* enumPage() const { return m_enumPage; }
    ZiQiangPage* ziPage() const { return m_ziPage; }
    CLoginWeb* loginPanel() const { return m_loginPanel; }
    ApplyHistoryPage* historyPage() const { return m_historyPage; }
    // Null where the desktop has no tray.
    RunTray* tray() const { return m_tray; }

    // The described size: the default and the least.
    static QSize defaultSize();

public slots:
    void toggleMaximized();
    // Brings the window back from the tray or the task bar.
    void showFromTray();
    // Pauses the run going on, of either tab, without a question.
    void pauseRun();

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    void buildTray();
    // The close button: ends the process at once (-1), after the question while a run goes.
    void closeFromTitle();
    // Whether the window may close now: no run goes and no timed start counts down, or the user
    // agreed to end them. The close question is asked without holding the run or the countdown;
    // a Yes calls `closeAgain`, which closes as the user first tried to.
    bool mayClose(std::function<void()> closeAgain);
    static bool runGoing();
    bool countdownGoing() const;
    // A daily start waits for its next time: it happens only while the program runs.
    bool dailyStartWaiting() const;

    TitleWidget* m_titleWidget = nullptr;
    ToolWidget* m_toolWidget = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    EnumQiangPage* m_enumPage = nullptr;
    ZiQiangPage* m_ziPage = nullptr;
    CLoginWeb* m_loginPanel = nullptr;
    ApplyHistoryPage* m_historyPage = nullptr;
    RunTray* m_tray = nullptr;
    QTimer m_placementSave; // the size and place are written once the window has settled
    bool m_closeAgreed = false;
    bool m_closeAsked = false; // the close question is open
};
