#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/LogHandler.h"
#include "app/QtTranslations.h"
#include "app/SingleInstance.h"
#include "app/StartupSteps.h"
#include "browser/WebBrowserClick.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "kit/Platform.h"
#include "ui/CShowMainWin.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>

#include <memory>

namespace {

void applyStyleSheet(QApplication& app)
{
    QFile file(AppPaths::appFolder() + QStringLiteral("/jie.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
}

// Minimised to the task bar, as a start by the desktop where there is no tray to hide in. QDialog
// places a window that was never moved as it shows it, and sets its state again on the way: on X11
// it then asks to be mapped normal, not minimised. Placed first (centred, as QDialog would), it
// keeps the minimised state.
void showMinimizedInTaskBar(QWidget& window)
{
    if (!window.testAttribute(Qt::WA_Moved)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window.move(frame.topLeft());
        }
    }
    window.showMinimized();
}

} // namespace

int runKorvel(int argc, char** argv)
{
    const int exitCode = CommandLine::handleWithoutWindow(argc, argv);
    if (exitCode >= 0)
        return exitCode;
    Platform::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    setChineseLocale();
    QApplication app(argc, argv);
    // Icons and images are looked up relative to the working directory. An installed program is
    // usually started from a menu or another folder, so it works in its own folder, which holds them.
    if (AppPaths::usesUserFolders())
        QDir::setCurrent(AppPaths::appFolder());

    const bool inTray = CommandLine::startsInTray(app.arguments().mid(1));
    SingleInstance instance(QStringLiteral("tarvona"), AppPaths::dataFolder());
    LogHandler::installLogHandler();
    if (!instance.acquire()) {
        if (instance.otherInstanceRuns()) {
            // The running copy shows its window instead; a start by the desktop leaves it hidden.
            if (!inTray)
                instance.askHolderToShow();
            return 0;
        }
        qDebug() << "single_instance_failed" << instance.lockFilePath();
        return -1;
    }
    // The window may be hidden in the tray while a message box is closed: only the window's own
    // end (below) ends the program.
    app.setQuitOnLastWindowClosed(false);

    applyStyleSheet(app);
    installQtTranslations(app);

    StartupSteps steps;
    if (!steps.run())
        return steps.exitCode();
    auto window = std::make_unique<CShowMainWin>();
    // Closing the main window ends the program also while a browser window is shown.
    QObject::connect(window.get(), &QDialog::finished, &app, [] { QCoreApplication::exit(0); });
    QPointer<CShowMainWin> shown(window.get());
    instance.setShowHandler([shown] {
        if (shown)
            shown->showFromTray();
    });
    if (!inTray)
        window->show();
    else if (window->tray())
        qDebug() << "started_in_tray";
    else
        showMinimizedInTaskBar(*window); // no tray to come back from: the task bar instead
    const int result = app.exec();
    window.reset();
    // A run ended by the close has told the phone: the notice goes out before the process ends.
    AppShutdown::finishLastWork();
    WebBrowserClick::destroyAll();
    return result;
}
