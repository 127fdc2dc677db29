#include "app/Startup.h"

#include "app/LogHandler.h"
#include "app/SingleInstance.h"
#include "browser/WebBrowserClick.h"
#include "kit/AppPaths.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"
#include "ui/CShowMainWin.h"

#include <QApplication>
#include <QDebug>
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
    Platform::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    SingleInstance instance(QStringLiteral("tarvona"));
    LogHandler::installLogHandler();
    MessageBoxes::enableFromEnvironment();
    if (!instance.acquire()) {
        if (instance.otherInstanceRuns())
            return 0;
        qDebug() << "single_instance_failed" << instance.lockFilePath();
        return -1;
    }

    applyStyleSheet(app);

    auto window = std::make_unique<CShowMainWin>();
    window->resize(1060, 600);
    // Closing the main window ends the program also while a browser window is shown.
    QObject::connect(window.get(), &QDialog::finished, &app, [] { QCoreApplication::exit(0); });
    window->show();
    const int result = app.exec();
    window.reset();
    WebBrowserClick::destroyAll();
    return result;
}
