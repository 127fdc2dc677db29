// Desktop notices through a private session bus of the test's own (dbus-daemon) with a fake
// notification service on it: what is sent, with which title, and when nothing is sent.

#include "config/ConfigValues.h"
#include "kit/DesktopNotifier.h"
#include "run/RunNotices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Stands in for the desktop's notification daemon: records every Notify call.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Keeps three of the eight arguments Notify receives; the tests compare nothing else.
    struct Call
    {
        QString application;
        QString summary;
        QString body;
    };
    QList<Call> calls;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so even the ignored ones must
    // keep their type and place or a caller's message no longer matches. The size is taken after
    // the append, which makes the first returned id 1; the protocol reserves 0.
    uint Notify(const QString& application, uint, const QString&, const QString& summary, const QString& body,
        const QStringList&, const QVariantMap&, int)
    {
        calls.append({application, summary, body});
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

namespace {
// Stays empty when the daemon gives no address, and initTestCase() turns that into a failure
// before a test runs.
QString g_busAddress;
QProcess* g_busDaemon = nullptr;
} // namespace

class TestRunNotices : public QObject
{
    Q_OBJECT

private:
    FakeNotifications m_fake;
    // QDBusConnection has no default constructor, so this starts as an unconnected placeholder
    // until initTestCase() assigns the real connection.
    QDBusConnection m_serviceSide {QStringLiteral("unused")};

    // Taking the name again while this connection still owns it also succeeds, so init() can call
    // this before every test.
    bool serviceUp() { return m_serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")); }
    void serviceDown() { m_serviceSide.unregisterService(QStringLiteral("org.freedesktop.Notifications")); }

private slots:
    void initTestCase()
    {
        QVERIFY2(!g_busAddress.isEmpty(), "dbus-daemon did not start");
        // A connection of its own, apart from sessionBus(), makes the fake a second client:
        // notices really cross the bus.
        m_serviceSide = QDBusConnection::connectToBus(g_busAddress, QStringLiteral("fake-notifications"));
        QVERIFY(m_serviceSide.isConnected());
        // The object stays exported for the whole run. Only the service name comes and goes,
        // through serviceUp() and serviceDown().
        QVERIFY(m_serviceSide.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &m_fake, QDBusConnection::ExportAllSlots));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init()
    {
        // Some tests change G_NOTIFY and may stop halfway, while others rely on notices being on
        // without setting it.
        ConfigDefaults::reset();
        m_fake.calls.clear();
        // Needed again each time because nothingWithoutServiceOrTray() gives the name up.
        QVERIFY(serviceUp());
    }

    void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications")); }

    void wonProductIsAnnouncedWithItsTitle_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("grabbed") << QStringLiteral("已抢购");
        QTest::newRow("applied") << QStringLiteral("已申请");
    }

    void wonProductIsAnnouncedWithItsTitle()
    {
        QFETCH(QString, state);
        QCOMPARE(DesktopNotifier::instance()->channel(), DesktopNotifier::Channel::DesktopBus);
        // The title has blanks at both ends and markup characters; the body expected below is
        // trimmed as well as escaped.
        QVERIFY(RunNotices::applied(QStringLiteral("枚举抢购"), QStringLiteral("  保湿面霜 <50ml> & 小样 "), state));
        // The fake lives in this thread, so its slot runs only while the event loop turns, which
        // this wait does.
        QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 1, 20000);
        QCOMPARE(m_fake.calls.first().application, QStringLiteral("Korvel"));
        QCOMPARE(m_fake.calls.first().summary, QStringLiteral("%1（枚举抢购）").arg(state));
        // The desktop may read the body as markup: the title arrives as plain text.
        QCOMPARE(m_fake.calls.first().body, QStringLiteral("保湿面霜 &lt;50ml&gt; &amp; 小样"));
    }

    void otherStatesAndSwitchedOffSendNothing()
    {
        // The null string at the end covers a row that has no state yet.
        for (const QString& state : {QStringLiteral("还有机会"), QStringLiteral("即将上线"), QStringLiteral("活动结束"),
                 QStringLiteral("我要抢购"), QString()})
            QVERIFY(!RunNotices::applied(QStringLiteral("自定义抢购"), QStringLiteral("t"), state));
        G_NOTIFY = 0;
        QVERIFY(!RunNotices::applied(QStringLiteral("自定义抢购"), QStringLiteral("t"), QStringLiteral("已抢购")));
        QVERIFY(!RunNotices::runEndedByItself(QStringLiteral("自定义抢购"), QStringLiteral("x")));
        // One more that does go out: everything before it would have arrived first.
        G_NOTIFY = 1;
        QVERIFY(RunNotices::applied(QStringLiteral("自定义抢购"), QStringLiteral("last"), QStringLiteral("已抢购")));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 1, 20000);
        // The refused calls carried "t" or "x", so "last" in first place shows that none of them
        // got out.
        QCOMPARE(m_fake.calls.first().body, QStringLiteral("last"));
    }

    void runEndedByItself()
    {
        QVERIFY(RunNotices::runEndedByItself(QStringLiteral("自定义抢购"), QStringLiteral("所有商品链接都已删除")));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 1, 20000);
        QCOMPARE(m_fake.calls.first().summary, QStringLiteral("自定义抢购已停止"));
        QCOMPARE(m_fake.calls.first().body, QStringLiteral("所有商品链接都已删除"));
    }

    // No notification service and (headless) no tray: nothing is sent and nothing fails.
    void nothingWithoutServiceOrTray()
    {
        serviceDown();
        // The name is released on the fake's connection but looked up on the session connection,
        // so wait until that side sees it gone.
        QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("org.freedesktop.Notifications")),
            20000);
        // The same instance reported DesktopBus in an earlier test: the channel has to follow the
        // service, not be remembered.
        QCOMPARE(DesktopNotifier::instance()->channel(), DesktopNotifier::Channel::None);
        QCOMPARE(DesktopNotifier::instance()->notify(QStringLiteral("s"), QStringLiteral("b")),
            DesktopNotifier::Channel::None);
        QVERIFY(!RunNotices::applied(QStringLiteral("枚举抢购"), QStringLiteral("t"), QStringLiteral("已抢购")));
        // Without turning the event loop for a moment, the list would be empty even if a notice
        // were on its way.
        QTest::qWait(200);
        QVERIFY(m_fake.calls.isEmpty());
    }
};

// The private bus must be known before anything touches the session bus.
int main(int argc, char** argv)
{
    // Declared before the daemon so that it is destroyed after it: the daemon's configuration and
    // socket both live in this directory.
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    if (config.open(QIODevice::WriteOnly)) {
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir="
            + dir.path().toUtf8()
            + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
              "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
    }
    QProcess daemon;
    // With --nofork the daemon remains this QProcess's own child, which terminate() can reach;
    // --print-address=1 writes the address to standard output, where it is read below.
    daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")});
    if (daemon.waitForStarted(20000) && daemon.waitForReadyRead(20000)) {
        g_busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toUtf8());
    }
    g_busDaemon = &daemon;
    int result = 0;
    {
        // The inner block destroys the application and the test object before their bus is
        // stopped.
        QApplication app(argc, argv);
        TestRunNotices test;
        result = QTest::qExec(&test, argc, argv);
    }
    daemon.terminate();
    if (!daemon.waitForFinished(10000))
        daemon.kill();
    return result;
}

#include "test_run_notices.moc"
