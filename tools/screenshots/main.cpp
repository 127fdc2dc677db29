// Takes the documentation's pictures on a real X server whose desktop has a tray (scripts/take-screenshots
// starts one): the maximised main window during a run, the tray icon's menu, the timed-start bar
// with a daily start, and the settings dialog with a phone notice filled in; then both grab tabs during
// a run with "每天" on and the settings dialog, at the window's default size and maximised (the
// pictures' names say the size: "1060x600", the screen's "1280x800", or "max" with --max, which takes
// only those of the maximised window). Everything runs against the demo site on this machine.

#include "app/StartupSteps.h"
#include "support/DemoProgramFolder.h"
#include "support/DemoSiteFixture.h"

#include "accounts/LoginState.h"
#include "grab/DailyScheduleEdit.h"
#include "grab/EnumQiangPage.h"
#include "grab/TimedStartBar.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "run/GrabRunEngine.h"
#include "run/ScheduledStart.h"
#include "run/ZiLinkStore.h"
#include "support/EventWait.h"
#include "ui/CLoginWeb.h"
#include "ui/CShowMainWin.h"
#include "ui/CSoftSetDlg.h"
#include "ui/PhoneNoticeSettings.h"
#include "ui/RunTray.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

namespace {

// Copies the icon tree with its subfolders. True when at least one file was copied; a missing or
// empty source folder gives false. QFile::copy does not overwrite, so a target that exists counts
// as not copied.
bool copyIcons(const QString& binDir, const QString& appFolder)
{
    const QString icons = binDir + QStringLiteral("/icon");
    QDirIterator it(icons, QDir::Files, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString source = it.next();
        // mid() keeps the part below the icon folder with its leading slash: with icons "/b/icon",
        // "/b/icon/x/a.png" leaves "/x/a.png".
        const QString target = appFolder + QStringLiteral("/icon") + source.mid(icons.size());
        QDir().mkpath(QFileInfo(target).path());
        // The copy stands left of ||, so it is tried for each file; the other way round, copying
        // would stop after the first success.
        any = QFile::copy(source, target) || any;
    }
    return any;
}

// Grabs the whole screen rather than a widget, so the desktop's tray and an open menu are in the
// picture.
bool saveScreen(const QString& file)
{
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    qInfo().noquote() << (saved ? "saved" : "could not save") << file;
    return saved;
}

// The part of the screen the window (and the dialogs over it) take, as the user sees it.
bool saveArea(const QRect& area, const QString& file)
{
    const bool saved
        = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
    qInfo().noquote() << (saved ? "saved" : "could not save") << file;
    return saved;
}

// The window at one of the pictures' sizes: as it starts (1060 x 600, not maximised) or maximised.
void showAt(CShowMainWin& window, bool maximised)
{
    if (maximised) {
        window.showMaximized();
    } else {
        window.showNormal();
        window.resize(CShowMainWin::defaultSize());
        // Centred: the settings dialog, taller than the window, stays on the screen above it.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window.move(screen.center() - QPoint(window.width() / 2, window.height() / 2));
    }
    for (int waited = 0; waited < 5000 && window.isMaximized() != maximised; waited += 100)
        EventWait::sleep(100);
    EventWait::sleep(800);
}

QRect shownArea(const CShowMainWin& window, bool maximised)
{
    return maximised ? QGuiApplication::primaryScreen()->geometry() : window.frameGeometry();
}

// The daily start switched on as a user does it on the tab's bar, its next-start text shown.
void switchDailyOn(TimedStartBar* bar, const QString& time, int passes)
{
    bar->timeEdit()->setText(time);
    bar->dailyCheckBox()->setChecked(true);
    bar->scheduleRow()->passesSpinBox()->setValue(passes);
    for (int waited = 0; bar->nextStartLabel()->text() != bar->schedule()->nextStartText()
         || bar->schedule()->nextStartText().startsWith(QStringLiteral("正在校对"));
         waited += 100) {
        if (waited > 30000)
            break;
        EventWait::sleep(100);
    }
}

// Runs the tab until its second pass has begun and its rows show what the run wrote; false when it
// does not get there.
bool runToSecondPass(GrabTab* tab)
{
    int pass = 0;
    const QMetaObject::Connection counting
        = QObject::connect(tab->grabRun(), &GrabRunEngine::passStarted, [&pass](int started) { pass = started; });
    tab->grabButton()->click();
    for (int waited = 0; pass < 2 && waited < 120000; waited += 100)
        EventWait::sleep(100);
    QObject::disconnect(counting);
    EventWait::sleep(1500);
    return pass >= 2;
}

void pauseAndWait(GrabTab* tab)
{
    tab->pauseRunNow();
    for (int waited = 0; tab->isGrabRunning() && waited < 30000; waited += 100)
        EventWait::sleep(100);
    EventWait::sleep(300);
}

// Both grab tabs during a run with the daily start on, and the settings dialog, at each size given;
// `sizes` pairs a picture's name part with whether the window is maximised.
bool takeSizedPictures(CShowMainWin& window, const QList<QPair<QString, bool>>& sizes, const QString& out)
{
    bool saved = true;
    const QList<QPair<QString, GrabTab*>> tabs
        = {{QStringLiteral("enum"), window.enumPage()}, {QStringLiteral("zi"), window.ziPage()}};
    for (const auto& [name, tab] : tabs) {
        window.tabWidget()->setCurrentWidget(tab);
        switchDailyOn(tab->timedStartBar(), QStringLiteral("10:00:00"), 30);
        if (!runToSecondPass(tab)) {
            qCritical().noquote() << name << "did not reach its second pass";
            saved = false;
        }
        for (const auto& [size, maximised] : sizes) {
            showAt(window, maximised);
            saved
                = saveArea(shownArea(window, maximised), QStringLiteral("%1/%2-%3.png").arg(out, name, size)) && saved;
        }
        pauseAndWait(tab);
    }
    window.tabWidget()->setCurrentWidget(window.enumPage());
    for (const auto& [size, maximised] : sizes) {
        showAt(window, maximised);
        CSoftSetDlg settings(&window);
        settings.show();
        EventWait::sleep(800);
        // The dialog is taller than the window at its default size: the picture is the screen,
        // with the dialog whole over the window.
        saved = saveScreen(QStringLiteral("%1/settings-%2.png").arg(out, size)) && saved;
        settings.close();
    }
    // Off again: the window then closes without asking.
    for (const auto& [name, tab] : tabs)
        tab->timedStartBar()->dailyCheckBox()->setChecked(false);
    return saved;
}

// The pictures the README has shown since before the sizes: the maximised window during a run and
// the tray's menu, the enumerated tab with a daily start, the settings dialog with a phone notice.
bool takeReadmePictures(CShowMainWin& window, const QString& out)
{
    EnumQiangPage* page = window.enumPage();
    bool saved = true;
    const QMetaObject::Connection atSecondPass = QObject::connect(
        page->grabRun(), &GrabRunEngine::passStarted, &window,
        [&](int pass) {
            if (pass != 2)
                return;
            EventWait::sleep(1500);
            saved = saveScreen(out + QStringLiteral("/main-window-1280x800.png")) && saved;
            QMenu* menu = window.tray()->menu();
            const QRect icon = window.tray()->geometry();
            menu->popup(icon.isValid() ? icon.topLeft() - QPoint(0, menu->sizeHint().height()) : QPoint(1100, 600));
            EventWait::sleep(800);
            saved = saveScreen(out + QStringLiteral("/tray-menu.png")) && saved;
            menu->hide();
            window.pauseRun();
        },
        Qt::QueuedConnection);
    page->grabButton()->click();

    // The daily start as a user sets it on the bar: the time, "每天", a limit of passes.
    TimedStartBar* bar = page->timedStartBar();
    switchDailyOn(bar, QStringLiteral("10:00:00"), 30);
    EventWait::sleep(300);
    const QString barFile = out + QStringLiteral("/timed-start-bar-daily.png");
    // The enumerated tab places the bar's parts itself: the picture is the tab.
    const bool barSaved = page->grab().save(barFile);
    qInfo().noquote() << (barSaved ? "saved" : "could not save") << barFile;
    saved = barSaved && saved;
    bar->dailyCheckBox()->setChecked(false);
    for (int waited = 0; page->isGrabRunning() && waited < 120000; waited += 100)
        EventWait::sleep(100);
    QObject::disconnect(atSecondPass);

    CSoftSetDlg settings(&window);
    auto* notice = settings.findChild<PhoneNoticeSettings*>();
    notice->urlEdit()->setText(
        QStringLiteral("https://push.example.com/send?key=a1b2c3&title={title}&state={state}&tab={tab}"));
    notice->urlEdit()->setCursorPosition(0);
    notice->bodyEdit()->clear();
    settings.show();
    EventWait::sleep(800);
    const bool dialogSaved = settings.grab().save(out + QStringLiteral("/settings-phone-notice.png"));
    qInfo().noquote() << (dialogSaved ? "saved" : "could not save")
                      << out + QStringLiteral("/settings-phone-notice.png");
    settings.close();
    return saved && dialogSaved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool maxOnly = args.contains(QStringLiteral("--max"));
    QStringList folders = args.mid(1);
    folders.removeAll(QStringLiteral("--max"));
    if (folders.size() != 2) {
        qCritical("usage: korvel-screenshots <bin folder> <output folder> [--max]");
        return 2;
    }
    const QString binDir = folders.at(0);
    const QString out = folders.at(1);
    QDir().mkpath(out);

    // As the program looks when started from its folder: pictures found there, its style sheet on.
    QDir::setCurrent(binDir);
    QFile styleSheet(binDir + QStringLiteral("/jie.qss"));
    if (styleSheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(styleSheet.readAll()));

    DemoSiteFixture site;
    DemoProgramFolder folder;
    if (!site.isRunning() || !folder.prepare(site.site(), "enum_jianlou=0\n") || !copyIcons(binDir, folder.path())) {
        qCritical("the demo site or the program folder could not be set up");
        return 1;
    }
    if (!RunTray::desktopHasTray()) {
        qCritical("the desktop has no tray");
        return 1;
    }

    if (!StartupSteps().run())
        return 1;
    // The custom tab's links, as a user added them.
    for (const int product : {3, 8, 15, 21, 27, 34, 40, 46, 52, 58})
        ZiLinkStore(QStringLiteral("tbProduct")).insert(site.site().productUrl(product));
    CShowMainWin window;
    window.showMaximized();
    for (QPushButton* button : window.loginPanel()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("登录"))
            button->click();
    }
    for (int waited = 0; !G_LOGGED_IN && waited < 60000; waited += 100)
        EventWait::sleep(100);
    EnumQiangPage* page = window.enumPage();
    page->fromPageEdit()->setText(QStringLiteral("1"));
    page->toPageEdit()->setText(QStringLiteral("2"));
    page->collectButton()->click();
    for (int waited = 0; page->isCollecting() && waited < 60000; waited += 100)
        EventWait::sleep(100);
    page->selectAllButton()->click();
    for (int waited = 0; window.ziPage()->isLoading() && waited < 60000; waited += 100)
        EventWait::sleep(100);
    if (!G_LOGGED_IN || page->model()->rowCount() == 0 || window.ziPage()->model()->rowCount() == 0) {
        qCritical("no login or no products");
        return 1;
    }
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { AppShutdown::markClosing(); });
    watchdog.start(600000);

    bool saved = true;
    if (maxOnly) {
        saved = takeSizedPictures(window, {{QStringLiteral("max"), true}}, out);
    } else {
        saved = takeReadmePictures(window, out);
        saved
            = takeSizedPictures(window, {{QStringLiteral("1060x600"), false}, {QStringLiteral("1280x800"), true}}, out)
            && saved;
    }
    window.close();
    // Leaves the way the program does, through the event loop's end.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    app.exec();
    return saved ? 0 : 1;
}
