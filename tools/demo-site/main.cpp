#include "DemoSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// korvel-demo-site [--port N] [--clock-offset MS] [--session-lifetime S] [--products N]: serves the
// demo site on 127.0.0.1 and prints its base address.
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
    parser.process(app);

    bool ok = false;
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
    DemoSite site(products);
    site.setClockOffset(parser.value(clockOption).toLongLong());
    site.setSessionLifetime(lifetime * 1000);
    if (!site.start(quint16(port))) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << site.baseUrl().toString() << Qt::endl;
    return app.exec();
}
