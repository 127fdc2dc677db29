#include "support/ChildProgram.h"

#include <QFile>
#include <QtTest>

#include <csignal>

// The real program as a child process: single instance, missing configuration, start-up failures.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Waits until the child holds the single-instance lock (its window is being built).
    static bool waitForLock(const ChildProgram& program, qint64 pid)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (program.lockHolder() == pid)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void secondCopyLeavesAndKilledHolderDoesNotLockOut()
    {
        ChildProgram program;
        QVERIFY(program.isReady());

        auto first = program.start();
        QVERIFY(first->waitForStarted());
        QVERIFY(waitForLock(program, first->processId()));

        auto second = program.start();
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));

        auto third = program.start();
        QVERIFY(third->waitForStarted());
        QVERIFY(waitForLock(program, third->processId()));
        QVERIFY(!third->waitForFinished(1000)); // runs on normally
        third->kill();
        third->waitForFinished(10000);
        QVERIFY(program.messages().isEmpty());
    }

    void missingConfigurationShowsMessageAndEndsWithMinusOne()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        QVERIFY(QFile::remove(program.appFolder() + QStringLiteral("/tarvon.xdv")));
        QFile debugSwitch(program.appFolder() + QStringLiteral("/debug"));
        QVERIFY(debugSwitch.open(QIODevice::WriteOnly));
        debugSwitch.close();

        auto child = program.start();
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 255); // -1

        const QStringList messages = program.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith(QStringLiteral("提示\t")));
        QVERIFY(messages.first().contains(QStringLiteral("程序文件缺少，请重新安装程序或者联系")));
        QVERIFY(messages.first().contains(QStringLiteral("客服QQ:")));

        // Nothing of the start-up after the configuration step ran.
        QDir folder(program.appFolder());
        const QStringList logs = folder.entryList({QStringLiteral("*.log")});
        QCOMPARE(logs.size(), 1);
        QFile log(folder.filePath(logs.first()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(log.readAll());
        QVERIFY(logText.contains(QStringLiteral("[debug] 配置文件不存在\r\n")));
        QVERIFY(!logText.contains(QStringLiteral("openAppFolderAccess")));
    }

    void emptyConfigurationStartsWithDefaults()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        program.writeConfig(QByteArray());
        auto child = program.start();
        QVERIFY(child->waitForStarted());
        QVERIFY(waitForLock(program, child->processId()));
        QVERIFY(!child->waitForFinished(1500));
        child->kill();
        child->waitForFinished(10000);
        QVERIFY(program.messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
