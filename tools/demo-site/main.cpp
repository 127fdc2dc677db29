#include "DemoSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// korvel-demo-site [--port N] [--clock-offset MS] [--session-lifetime S] [--products N] [--delay MS]
// [--fault MODE:TARGET ...] [--fault-status N] [--down MS [--down-how HOW]]: serves the demo site on
// 127.0.0.1 and prints its base address. Faults can also be switched while it runs, from this machine:
//   POST /_admin/fault?target=/list&mode=status&status=503&times=2   (mode=none removes the rule)
//   POST /_admin/delay?ms=500[&target=/list]
//   POST /_admin/down?ms=60000&how=refused|reset|unavailable
//   POST /_admin/clear
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local demo of the trial site"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(portOption);
    // The site's clock, for trying the timed start: its Date headers run this many ms ahead (negative: behind).
    QCommandLineOption clockOption(QStringLiteral("clock-offset"),
                                   QStringLiteral("Site clock ahead of this machine by MS milliseconds."),
                                   QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOption(clockOption);
    QCommandLineOption lifetimeOption(QStringLiteral("session-lifetime"),
                                      QStringLiteral("Seconds after which a login session ends (0: never)."),
                                      QStringLiteral("S"), QStringLiteral("0"));
    parser.addOption(lifetimeOption);
    // A large catalogue, for trying long collections and many stored links.
    QCommandLineOption productsOption(QStringLiteral("products"),
        QStringLiteral("Products in the catalogue, spread over the ten categories."), QStringLiteral("N"),
        QString::number(DemoCatalog::kDefaultProducts));
    parser.addOption(productsOption);
    // Fault modes from the start, for trying how a client copes with a failing site.
    QCommandLineOption delayOption(QStringLiteral("delay"), QStringLiteral("Extra delay before every answer."),
        QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOption(delayOption);
    QCommandLineOption faultOption(QStringLiteral("fault"),
        QStringLiteral(
            "A target that fails (\"*\": every one), e.g. status:/list?p=2 or cut-no-length:*. Modes: "
            "close, silent, empty, error, status, cut-length, cut-no-length, trickle, redirect-loop, garbage, "
            "no-button."),
        QStringLiteral("MODE:TARGET"));
    parser.addOption(faultOption);
    QCommandLineOption statusOption(QStringLiteral("fault-status"), QStringLiteral("Status sent by the status fault."),
        QStringLiteral("N"), QStringLiteral("503"));
    parser.addOption(statusOption);
    QCommandLineOption downOption(QStringLiteral("down"),
        QStringLiteral("The whole site down for MS milliseconds from the start."), QStringLiteral("MS"),
        QStringLiteral("0"));
    parser.addOption(downOption);
    QCommandLineOption downHowOption(QStringLiteral("down-how"),
        QStringLiteral("How the site is down: refused, reset or unavailable."), QStringLiteral("HOW"),
        QStringLiteral("refused"));
    parser.addOption(downHowOption);
    // Every option has to be registered before this call: an unknown one makes process() print an
    // error and end the program here, and --help ends it too. The values are read only below.
    parser.process(app);

    bool ok = false;
    // toUInt clears ok for empty, negative or non-numeric text. The upper limit matters because
    // the port is narrowed to quint16 later: 65536 would become 0, which asks for any free port.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        QTextStream(stderr) << "invalid port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    const int lifetime = parser.value(lifetimeOption).toInt(&ok);
    if (!ok || lifetime < 0 || lifetime > 86400 * 365) {
        QTextStream(stderr) << "invalid session lifetime: " << parser.value(lifetimeOption) << Qt::endl;
        return 2;
    }
    const int products = parser.value(productsOption).toInt(&ok);
    if (!ok || products < 1 || products > 100000) {
        QTextStream(stderr) << "invalid product count: " << parser.value(productsOption) << Qt::endl;
        return 2;
    }
    const int delay = parser.value(delayOption).toInt(&ok);
    if (!ok || delay < 0) {
        QTextStream(stderr) << "invalid delay: " << parser.value(delayOption) << Qt::endl;
        return 2;
    }
    // One set of options is shared by all --fault rules. Its times stays 0, so these rules do not
    // run out after a number of requests.
    DemoFailureOptions failureOptions;
    failureOptions.status = parser.value(statusOption).toInt(&ok);
    if (!ok || failureOptions.status < 100 || failureOptions.status > 599) {
        QTextStream(stderr) << "invalid fault status: " << parser.value(statusOption) << Qt::endl;
        return 2;
    }
    QList<QPair<QString, DemoSite::Failure>> faults;
    // values() returns each --fault given, while value(), used for the other options, returns only
    // the last one.
    for (const QString& fault : parser.values(faultOption)) {
        // Only the first colon separates, so a target may hold further ones. "status:/list?p=2"
        // has it at index 6, giving the mode "status" and the target "/list?p=2".
        const int colon = fault.indexOf(QLatin1Char(':'));
        DemoSite::Failure failure = DemoSite::Failure::None;
        // A colon index of -1 (none) or 0 (no mode) is refused, and so is a colon at the very end,
        // which leaves no target. The name lookup runs last and fills in failure.
        if (colon <= 0 || colon + 1 == fault.size() || !DemoSite::failureFromName(fault.left(colon), &failure)) {
            QTextStream(stderr) << "invalid fault: " << fault << Qt::endl;
            return 2;
        }
        faults.append(qMakePair(fault.mid(colon + 1), failure));
    }
    const int down = parser.value(downOption).toInt(&ok);
    DemoSite::Down downHow = DemoSite::Down::Refused;
    // The --down-how name is checked even when --down is 0, so an unknown name is refused although
    // no outage was asked for.
    if (!ok || down < 0 || !DemoSite::downFromName(parser.value(downHowOption), &downHow)) {
        QTextStream(stderr) << "invalid outage: " << parser.value(downOption) << ' ' << parser.value(downHowOption)
                            << Qt::endl;
        return 2;
    }
    DemoSite site(products);
    site.setClockOffset(parser.value(clockOption).toLongLong());
    site.setSessionLifetime(lifetime * 1000);
    site.setDelay(delay);
    // Set before start(), so that the first request already meets these rules.
    for (const auto& fault : faults)
        site.setFailure(fault.first, fault.second, failureOptions);
    if (!site.start(quint16(port))) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    // Comes after start() because a refused outage closes the port, which has to be open first.
    // The default of 0 asks for no outage.
    if (down > 0)
        site.setDown(down, downHow);
    // With --port 0 the real port is known only once the site listens. Qt::endl flushes, so a
    // program reading this output through a pipe gets the address at once.
    QTextStream(stdout) << site.baseUrl().toString() << Qt::endl;
    // The server answers in its own thread; this loop keeps the process, and with it the site on
    // this stack frame, alive.
    return app.exec();
}
