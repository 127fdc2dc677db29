#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/LogHandler.h"
#include "app/QtTranslations.h"
#include "app/SingleInstance.h"
#include "app/StartupSteps.h"
#include "browser/WebBrowserClick.h"
#include "kit/AppPaths.h"
#include "kit/Platform.h"
#include "ui/CShowMainWin.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDialog>
#include <QFile>

#include <memory>

namespace {

void applyStyleSheet(QApplication& app)
{
    QFile file(AppPaths::appFolder() + QStringLiteral("/jie.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace

int runKorvel(int argc, char** argv)
{
    if (CommandLine::printInfo(argc, argv))
        return 0;
    Platform::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    setChineseLocale();
    QApplication app(argc, argv);
    // Icons and images are looked up relative to the working directory. An installed program is
    // usually started from a menu or another folder, so it works in its own folder, which holds them.
    if (AppPaths::usesUserFolders())
        QDir::setCurrent(AppPaths::appFolder());

    SingleInstance instance(QStringLiteral("tarvona"), AppPaths::dataFolder());
    LogHandler::installLogHandler();
    if (!instance.acquire()) {
        if (instance.otherInstanceRuns())
            return 0;
        qDebug() << "single_instance_failed" << instance.lockFilePath();
        return -1;
    }

    applyStyleSheet(app);
    installQtTranslations(app);

    StartupSteps steps;
    if (!steps.run())
        return steps.exitCode();
    auto window = std::make_unique<CShowMainWin>();
    // Closing the main window ends the program also while a browser window is shown.
    QObject::connect(window.get(), &QDialog::finished, &app, [] { QCoreApplication::exit(0); });
    window->show();
    const int result = app.exec();
    window.reset();
    WebBrowserClick::destroyAll();
    return result;
}
