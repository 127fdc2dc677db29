#include "app/CommandLine.h"

#include "KorvelVersion.h"

#include <cstdio>

namespace {

QString usageText()
{
    return QStringLiteral("用法: korvel [--tray | --version | --help]\n"
                          "Korvel自动试用软件 %1: 登录试用网站账号，采集商品列表，为勾选的商品自动申请。\n"
                          "\n"
                          "不带选项时启动程序窗口；程序已在运行时，显示它的窗口。\n"
                          "  --tray     启动时窗口藏在托盘里，定时抢购照常进行（开机自动启动时使用）\n"
                          "  --version  显示版本号后退出\n"
                          "  --help     显示本说明后退出\n")
        .arg(QLatin1String(KORVEL_VERSION));
}

// The options the application objects (QGuiApplication, QApplication, the X11 platform) take off the
// command line themselves; those that take the next argument as their value, and those that do not.
const char* const kQtOptionsWithValue[]
    = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowtitle",
        "title", "qwindowicon", "icon", "session", "display", "name", "style", "stylesheet", "visual"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "testability", "sync", "nograb", "dograb"};

// How many arguments from `index` on a Qt option takes (itself and its value), 0 when it is none.
// Qt reads each with one dash or two, and a few also as "-option=value".
int qtOptionLength(const QStringList& arguments, int index)
{
    QString argument = arguments.at(index);
    if (argument.startsWith(QLatin1String("--")))
        argument.remove(0, 1);
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
        return 0;
    const QString name = argument.mid(1).section(QLatin1Char('='), 0, 0);
    const bool hasInlineValue = argument.contains(QLatin1Char('='));
    if (name == QLatin1String("qmljsdebugger") && hasInlineValue)
        return 1;
    for (const char* option : kQtOptionsWithValue) {
        if (name != QLatin1String(option))
            continue;
        if (hasInlineValue)
            return (name == QLatin1String("style") || name == QLatin1String("stylesheet")) ? 1 : 0;
        return index + 1 < arguments.size() ? 2 : 0;
    }
    for (const char* flag : kQtFlags) {
        if (name == QLatin1String(flag) && !hasInlineValue)
            return 1;
    }
    return 0;
}

} // namespace

namespace CommandLine {

bool startsInTray(const QStringList& arguments)
{
    return arguments.contains(QLatin1String("--tray"));
}

QString infoText(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return QString();
    const QString& option = arguments.first();
    if (option == QLatin1String("--version"))
        return QStringLiteral("korvel %1\n").arg(QLatin1String(KORVEL_VERSION));
    if (option == QLatin1String("--help"))
        return usageText();
    return QString();
}

QString unknownArgument(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--tray") || argument == QLatin1String("--version")
            || argument == QLatin1String("--help"))
            continue;
        // The web engine passes everything after this on to its browser engine.
        if (argument == QLatin1String("--webEngineArgs"))
            return QString();
        const int length = qtOptionLength(arguments, i);
        if (length == 0)
            return argument;
        i += length - 1;
    }
    return QString();
}

int handleWithoutWindow(int argc, char** argv)
{
    // Read before the application object exists: no display is needed to ask for the version, nor
    // to be told that an option is wrong.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString unknown = unknownArgument(arguments);
    if (!unknown.isEmpty()) {
        const QByteArray bytes = (QStringLiteral("korvel: 无法识别的选项 %1\n\n").arg(unknown) + usageText()).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        return 1;
    }
    const QString text = infoText(arguments);
    if (text.isEmpty())
        return -1;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace CommandLine
