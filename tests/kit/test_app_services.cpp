#include "kit/AppServices.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QtTest>

#include <memory>

namespace {

// Notes, as it ends, its name and whether the application object and its event dispatcher still stand.
class RecordingService : public QObject
{
public:
    RecordingService(const QString& name, QStringList* log)
        : m_name(name)
        , m_log(log)
    { }
    ~RecordingService() override
    {
        const bool app = QCoreApplication::instance() != nullptr;
        const bool dispatcher = QAbstractEventDispatcher::instance() != nullptr;
        m_log->append(QStringLiteral("%1 app=%2 dispatcher=%3").arg(m_name).arg(app).arg(dispatcher));
    }

private:
    QString m_name;
    QStringList* m_log;
};

std::unique_ptr<QCoreApplication> makeApplication()
{
    static int argc = 1;
    static char name[] = "kit_test_app_services";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

class TestAppServices : public QObject
{
    Q_OBJECT

private slots:
    // Services end before the application's own teardown, the latest first; a plain child of the
    // application would end only after its dispatcher and instance had gone.
    void servicesEndWhileTheApplicationStands()
    {
        QStringList log;
        auto app = makeApplication();
        QPointer<QObject> kit = new RecordingService(QStringLiteral("kit"), &log);
        AppServices::adopt(kit);
        AppServices::adopt(new RecordingService(QStringLiteral("history"), &log));
        QCOMPARE(kit->parent(), app.get());
        app.reset();
        QVERIFY(kit.isNull());
        QCOMPARE(
            log, QStringList({QStringLiteral("history app=1 dispatcher=1"), QStringLiteral("kit app=1 dispatcher=1")}));
    }

    // A service deleted by its user is not ended again, and a later application ends its own services.
    void deletedServiceAndSecondApplication()
    {
        QStringList log;
        auto app = makeApplication();
        auto* early = new RecordingService(QStringLiteral("early"), &log);
        AppServices::adopt(early);
        AppServices::adopt(new RecordingService(QStringLiteral("late"), &log));
        delete early;
        app.reset();
        QCOMPARE(
            log, QStringList({QStringLiteral("early app=1 dispatcher=1"), QStringLiteral("late app=1 dispatcher=1")}));

        log.clear();
        app = makeApplication();
        AppServices::adopt(new RecordingService(QStringLiteral("next"), &log));
        app.reset();
        QCOMPARE(log, QStringList({QStringLiteral("next app=1 dispatcher=1")}));
    }

    // Without an application object there is nothing to belong to: the caller keeps the object.
    void noApplication()
    {
        QStringList log;
        {
            RecordingService alone(QStringLiteral("alone"), &log);
            AppServices::adopt(&alone);
            QVERIFY(!alone.parent());
        }
        QCOMPARE(log, QStringList({QStringLiteral("alone app=0 dispatcher=0")}));
    }
};

QTEST_APPLESS_MAIN(TestAppServices)
#include "test_app_services.moc"
