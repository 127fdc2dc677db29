#include "ui/CShowMainWin.h"

#include "config/ConfigValues.h"
#include "grab/ApplyHistoryPage.h"
#include "grab/EnumQiangPage.h"
#include "grab/TimedStartBar.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"
#include "run/ScheduledStart.h"
#include "run/TimedStart.h"
#include "ui/CLoginWeb.h"
#include "ui/RunTray.h"
#include "ui/TitleWidget.h"
#include "ui/ToolWidget.h"
#include "ui/WindowEdgeResize.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kPlacementSaveDelayMs = 500;
const char* const kCloseDuringRunQuestion = "正在抢购，是否停止抢购并退出？";
const char* const kCloseDuringCountdownQuestion = "定时抢购正在倒计时，退出后到点不会开始抢购。是否退出？";
const char* const kCloseWithDailyStartQuestion = "每日定时抢购已开启，退出后到点不会开始抢购。是否退出？";

} // namespace

CShowMainWin::CShowMainWin(QWidget* parent) : DropShadowWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowMaximizeButtonHint);
    setMinimumSize(defaultSize());
    // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent() could
    // not notice the pointer reaching the rim.
    setMouseTracking(true);
    m_placementSave.setSingleShot(true);
    m_placementSave.setInterval(kPlacementSaveDelayMs);
    connect(&m_placementSave, &QTimer::timeout, this, [this] { WindowPlacement::save(this); });

    G_COMMON->setBackgroundColor(this, 73, 165, 236);
    buildUi();
    buildTray();
    WindowPlacement::restore(this, defaultSize());
}

QSize CShowMainWin::defaultSize()
{
    return QSize(1060, 600);
}

void CShowMainWin::buildUi()
{
    setWindowTitle(G_SOFT_TITLE);
    auto* mainLayout = new QVBoxLayout;

    m_titleWidget = new TitleWidget(this);
    connect(m_titleWidget, &TitleWidget::sigShowMin, this, &QWidget::showMinimized);
    connect(m_titleWidget, &TitleWidget::sigShowMaxRestore, this, &CShowMainWin::toggleMaximized);
    connect(m_titleWidget, &TitleWidget::sigClose, this, &CShowMainWin::closeFromTitle);
    m_titleWidget->setTitleText(windowTitle());

    m_toolWidget = new ToolWidget(this);
    auto* contentLayout = new QHBoxLayout;

    m_tabWidget = new QTabWidget(this);
    m_enumPage = new EnumQiangPage(this);
    m_enumPage->keepRowsIn(AppPaths::dataFolder());
    m_tabWidget->addTab(m_enumPage, QStringLiteral("枚举抢购"));
    m_ziPage = new ZiQiangPage(this);
    m_tabWidget->addTab(m_ziPage, QStringLiteral("自定义抢购"));
    m_historyPage = new ApplyHistoryPage(this);
    m_tabWidget->addTab(m_historyPage, QStringLiteral("申请记录"));
    m_tabWidget->setCurrentIndex(0);

    auto* rightLayout = new QVBoxLayout;
    m_loginPanel = new CLoginWeb(this);
    rightLayout->addWidget(m_loginPanel, 0);
    rightLayout->addStretch();

    m_tabWidget->setStyleSheet(QStringLiteral(
        "QTabBar::tab{min-width:40ex; min-height:10ex;}QTabBar::tab:hover{background:rgb(255, 255, 255, "
        "100);}QTabBar::tab:selected{border-color: white;background:white;color:red;}"));
    // The history tab is narrower, so the three tabs fit beside the login panel at 1060 x 600.
    m_tabWidget->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:last{min-width:24ex;}"));

    contentLayout->addWidget(m_tabWidget, 11);
    contentLayout->addLayout(rightLayout, 2);
    // A rim of the window's own surface around the content, where a press resizes the window.
    const int rim = WindowEdgeResize::kRim;
    contentLayout->setContentsMargins(rim, 0, rim, rim);

    mainLayout->addWidget(m_titleWidget, 0);
    mainLayout->addWidget(m_toolWidget, 0);
    // Extra height goes to the tables.
    mainLayout->addLayout(contentLayout, 1);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(mainLayout);
}

void CShowMainWin::buildTray()
{
    // m_tray then stays null, and changeEvent() relies on that: a window hidden without an icon
    // could not be brought back.
    if (!RunTray::desktopHasTray())
        return;
    RunTray::Actions actions;
    actions.showWindow = [this] { showFromTray(); };
    actions.pauseRun = [this] { pauseRun(); };
    // Shown first, so that a No to the close question leaves the user with a visible window.
    actions.quit = [this] {
        showFromTray();
        close();
    };
    m_tray = new RunTray(std::move(actions), this);
    m_tray->show();
}

bool CShowMainWin::runGoing()
{
    return GrabRunLock::instance()->activeRun() != nullptr;
}

bool CShowMainWin::countdownGoing() const
{
    // The casts give both pages one type for the list. A page without a timed start bar counts as
    // having no countdown.
    for (const GrabTab* page : {static_cast<const GrabTab*>(m_enumPage), static_cast<const GrabTab*>(m_ziPage)}) {
        if (page && page->timedStartBar() && page->timedStartBar()->countdown()->isActive())
            return true;
    }
    return false;
}

bool CShowMainWin::dailyStartWaiting() const
{
    for (const GrabTab* page : {static_cast<const GrabTab*>(m_enumPage), static_cast<const GrabTab*>(m_ziPage)}) {
        if (page && page->timedStartBar() && page->timedStartBar()->schedule()->isActive())
            return true;
    }
    return false;
}

bool CShowMainWin::mayClose(std::function<void()> closeAgain)
{
    if (m_closeAgreed)
        return true;
    // A countdown ends with the program as surely as a run: the start would be lost without a word.
    const char* question = nullptr;
    if (runGoing())
        question = kCloseDuringRunQuestion;
    else if (countdownGoing())
        question = kCloseDuringCountdownQuestion;
    else if (dailyStartWaiting())
        question = kCloseWithDailyStartQuestion;
    if (!question)
        return true;
    if (m_closeAsked)
        return false;
    // The run goes on while the question is open: it is shown, not waited for.
    m_closeAsked = true;
    QPointer<CShowMainWin> self(this);
    // An answer given before ask() returns (a test's) closes through this call, not a second one.
    auto asking = std::make_shared<bool>(true);
    MessageBoxes::ask(QStringLiteral("提示"),
        QStringLiteral("<font color=red size=4><B>%1</B></font>").arg(QString::fromUtf8(question)), nullptr,
        [self, asking, closeAgain = std::move(closeAgain)](bool yes) {
            if (!self)
                return;
            self->m_closeAsked = false;
            self->m_closeAgreed = yes;
            if (yes && !*asking)
                closeAgain();
        });
    *asking = false;
    return m_closeAgreed;
}

void CShowMainWin::closeFromTitle()
{
    if (!mayClose([this] { closeFromTitle(); }))
        return;
    WindowPlacement::save(this);
    // The runs end as closed now, not after the applies under way: their history lines and phone
    // notices are then the last steps' to finish.
    AppShutdown::markClosing();
    for (GrabTab* page : {static_cast<GrabTab*>(m_enumPage), static_cast<GrabTab*>(m_ziPage)}) {
        if (page)
            page->grabRun()->endForExit();
    }
    Platform::exitNow(-1);
}

void CShowMainWin::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void CShowMainWin::showFromTray()
{
    // Only the minimised bit is cleared, so a window that was maximised before comes back
    // maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void CShowMainWin::pauseRun()
{
    GrabRunEngine* run = GrabRunLock::instance()->activeRun();
    if (!run)
        return;
    if (run == m_enumPage->grabRun())
        m_enumPage->pauseRunNow();
    else if (run == m_ziPage->grabRun())
        m_ziPage->pauseRunNow();
}

void CShowMainWin::changeEvent(QEvent* event)
{
    DropShadowWidget::changeEvent(event);
    // Change events can arrive while the constructor is still working, before the title bar
    // exists.
    if (event->type() != QEvent::WindowStateChange || !m_titleWidget)
        return;
    // Taken from the real state, so the button also follows a change made by the window manager.
    m_titleWidget->setMaximizedLook(isMaximized());
    m_placementSave.start();
    // Hidden once the minimise has gone through, so the window manager does not show it again.
    if (isMinimized() && m_tray && G_MIN_TO_TRAY != 0 && runGoing())
        QTimer::singleShot(0, this, [this] {
            // The window may have been restored before the queued call ran; it must stay visible
            // then.
            if (isMinimized())
                hide();
        });
}

void CShowMainWin::mousePressEvent(QMouseEvent* event)
{
    // A press taken for resizing stops here, so the base class does not act on it as well.
    if (WindowEdgeResize::press(this, event))
        return;
    DropShadowWidget::mousePressEvent(event);
}

void CShowMainWin::mouseMoveEvent(QMouseEvent* event)
{
    WindowEdgeResize::hover(this, event);
    DropShadowWidget::mouseMoveEvent(event);
}

void CShowMainWin::moveEvent(QMoveEvent* event)
{
    DropShadowWidget::moveEvent(event);
    m_placementSave.start();
}

void CShowMainWin::resizeEvent(QResizeEvent* event)
{
    DropShadowWidget::resizeEvent(event);
    m_placementSave.start();
}

void CShowMainWin::done(int result)
{
    // Escape and the system close end here: running grab loops end, so the event loop can return.
    if (!mayClose([this, result] { done(result); }))
        return;
    // The placement is read while the window is still up, and the closing mark is set before the
    // base class ends the dialog.
    WindowPlacement::save(this);
    AppShutdown::markClosing();
    DropShadowWidget::done(result);
}

void CShowMainWin::closeEvent(QCloseEvent* event)
{
    if (!mayClose([this] { close(); })) {
        // An accepted close event would let Qt close the window while the question is still open.
        event->ignore();
        return;
    }
    WindowPlacement::save(this);
    AppShutdown::markClosing();
    DropShadowWidget::closeEvent(event);
}
