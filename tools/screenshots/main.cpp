// Takes the README's pictures on a real X server whose desktop has a tray (scripts/take-screenshots
// starts one): the maximised main window during a run, the tray icon's menu, the timed-start bar
// with a daily start, and the settings dialog with a phone notice filled in. Everything runs against the demo site on
// this machine.

#include "app/StartupSteps.h"
#include "support/DemoProgramFolder.h"
#include "support/DemoSiteFixture.h"

#include "accounts/LoginState.h"
#include "grab/DailyScheduleEdit.h"
#include "grab/EnumQiangPage.h"
#include "grab/TimedStartBar.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "run/GrabRunEngine.h"
#include "run/ScheduledStart.h"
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

bool copyIcons(const QString& binDir, const QString& appFolder)
{
    const QString icons = binDir + QStringLiteral("/icon");
    QDirIterator it(icons, QDir::Files, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = appFolder + QStringLiteral("/icon") + source.mid(icons.size());
        QDir().mkpath(QFileInfo(target).path());
        any = QFile::copy(source, target) || any;
    }
    return any;
}

bool saveScreen(const QString& file)
{
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    qInfo().noquote() << (saved ? "saved" : "could not save") << file;
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        qCritical("usage: korvel-screenshots <bin folder> <output folder>");
        return 2;
    }
    const QString binDir = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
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
    page->selectAllButton()->click();
    if (!G_LOGGED_IN || page->model()->rowCount() == 0) {
        qCritical("no login or no products");
        return 1;
    }

    bool saved = true;
    QObject::connect(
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
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { AppShutdown::markClosing(); });
    watchdog.start(300000);
    page->grabButton()->click();

    // The daily start as a user sets it on the bar: the time, "每天", a limit of passes.
    TimedStartBar* bar = page->timedStartBar();
    bar->timeEdit()->setText(QStringLiteral("10:00:00"));
    bar->dailyCheckBox()->setChecked(true);
    bar->scheduleRow()->passesSpinBox()->setValue(30);
    for (int waited = 0; bar->nextStartLabel()->text() != bar->schedule()->nextStartText()
         || bar->schedule()->nextStartText().startsWith(QStringLiteral("正在校对"));
         waited += 100) {
        if (waited > 30000)
            break;
        EventWait::sleep(100);
    }
    EventWait::sleep(300);
    const QString barFile = out + QStringLiteral("/timed-start-bar-daily.png");
    // The enumerated tab places the bar's parts itself: the picture is the tab.
    const bool barSaved = page->grab().save(barFile);
    qInfo().noquote() << (barSaved ? "saved" : "could not save") << barFile;
    saved = barSaved && saved;
    // Off again: the window then closes without asking.
    bar->dailyCheckBox()->setChecked(false);

    CSoftSetDlg settings(&window);
    auto* notice = settings.findChild<PhoneNoticeSettings*>();
    notice->urlEdit()->setText(QStringLiteral("https://push.example.com/send?key=a1b2c3&title={title}&state={state}&tab={tab}"));
    notice->urlEdit()->setCursorPosition(0);
    notice->bodyEdit()->clear();
    settings.show();
    EventWait::sleep(800);
    const bool dialogSaved = settings.grab().save(out + QStringLiteral("/settings-phone-notice.png"));
    qInfo().noquote() << (dialogSaved ? "saved" : "could not save") << out + QStringLiteral("/settings-phone-notice.png");
    settings.close();
    window.close();
    // Leaves the way the program does, through the event loop's end.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    app.exec();
    return saved && dialogSaved ? 0 : 1;
}
