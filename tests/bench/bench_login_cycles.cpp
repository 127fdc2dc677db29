// Logins and logouts through the real login panel against the demo site, one after the other
// (default 20 cycles, first argument or --cycles=N), ending logged in. Prints the web engine's
// renderers and the process tree's PSS after the first login and at the end; exits 1 when more than
// one renderer is left or the tree grew by more than 20 MB. Too long for the test suite (a login
// waits through the form's pauses): run it by hand.

#include "DemoSite.h"
#include "ProcessMemory.h"
#include "accounts/LoginState.h"
#include "browser/EventWait.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "kit/AppServices.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"
#include "ui/CLoginWeb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double kAllowedGrowthMb = 20;

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int cyclesWanted(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--cycles=")))
            arg = arg.mid(9);
        bool ok = false;
        const int value = arg.toInt(&ok);
        if (ok && value > 0)
            return value;
    }
    return 20;
}

QPushButton* button(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        EventWait::sleep(50);
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = cyclesWanted(argc, argv);
    Platform::prepareProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);

    QTemporaryDir folder;
    AppPaths::setAppFolderForTests(folder.path());
    AppPaths::setAppDataBaseForTests(folder.filePath(QStringLiteral("data")));
    QDir().mkpath(folder.filePath(QStringLiteral("data/TarVon")));
    ConfigDefaults::reset();
    AppServices::adopt(new CommonKor);
    MessageBoxes::setTestMode(true);
    DemoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "demo site did not start\n");
        return 1;
    }
    G_LOGIN_URL = site.loginUrl();

    int exitCode = 0;
    {
        CLoginWeb panel;
        panel.findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(QStringLiteral("demo"));
        panel.findChild<QLineEdit*>(QStringLiteral("passwdEdit"))->setText(QStringLiteral("demo123"));
        auto login = [&] {
            button(&panel, QStringLiteral("登录"))->click();
            return waitFor([] { return G_LOGGED_IN; }, 60000);
        };
        if (!login()) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
        const qint64 firstKb = ProcessMemory::treePssKb();
        std::printf("after the first login: %d renderers, tree PSS %.1f MB\n", ProcessMemory::renderers(),
            firstKb / 1024.0);
        for (int cycle = 1; cycle < cycles; ++cycle) {
            button(&panel, QStringLiteral("退出登录"))->click();
            if (!login()) {
                std::fprintf(stderr, "login %d failed\n", cycle + 1);
                return 1;
            }
        }
        // Retired browsers go once their last wait is over; their renderers a moment later.
        waitFor([] { return WebBrowserClick::alive().size() == 1 && ProcessMemory::renderers() <= 1; }, 30000);
        EventWait::sleep(2000);
        const qint64 lastKb = ProcessMemory::treePssKb();
        const int renderers = ProcessMemory::renderers();
        const double growthMb = (lastKb - firstKb) / 1024.0;
        std::printf("after %d logins and %d logouts: %d browsers, %d renderers, tree PSS %.1f MB (growth %.1f MB)\n",
            cycles, cycles - 1, int(WebBrowserClick::alive().size()), renderers, lastKb / 1024.0, growthMb);
        if (renderers > 1 || growthMb > kAllowedGrowthMb)
            exitCode = 1;
    }
    WebBrowserClick::destroyAll();
    return exitCode;
}
