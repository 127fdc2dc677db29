/*
 * Answers the information options before any application object exists: printInfo() turns the raw
 * arguments into strings, infoText() picks the text, and an empty text means a normal start.
 * startsInTray() is separate and takes the arguments without the program's name.
 */
#include "app/CommandLine.h"

#include "KorvelVersion.h"

#include <cstdio>

namespace CommandLine {

bool startsInTray(const QStringList& arguments)
{
    return arguments.contains(QLatin1String("--tray"));
}

QString infoText(const QStringList& arguments)
{
    // An information option counts only when it stands alone: "--version --tray" gives an empty
    // text, so the program starts as usual.
    if (arguments.size() != 1)
        return QString();
    const QString& option = arguments.first();
    if (option == QLatin1String("--version"))
        return QStringLiteral("korvel %1\n").arg(QLatin1String(KORVEL_VERSION));
    if (option == QLatin1String("--help")) {
        return QStringLiteral("用法: korvel [--tray | --version | --help]\n"
                              "Korvel自动试用软件 %1: 登录试用网站账号，采集商品列表，为勾选的商品自动申请。\n"
                              "\n"
                              "不带选项时启动程序窗口；程序已在运行时，显示它的窗口。\n"
                              "  --tray     启动时窗口藏在托盘里，定时抢购照常进行（开机自动启动时使用）\n"
                              "  --version  显示版本号后退出\n"
                              "  --help     显示本说明后退出\n")
            .arg(QLatin1String(KORVEL_VERSION));
    }
    return QString();
}

bool printInfo(int argc, char** argv)
{
    // Read before the application object exists: no display is needed to ask for the version.
    QStringList arguments;
    // Starts at 1 to skip the program's name; a start without options leaves the list empty and
    // printInfo() returns false.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString text = infoText(arguments);
    if (text.isEmpty())
        return false;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return true;
}

} // namespace CommandLine
