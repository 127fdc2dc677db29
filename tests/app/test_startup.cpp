/*
 * Runs the program as a child process against prepared lock files, databases and configuration
 * files, and judges the start by the lock holder, the exit code, the recorded message boxes and
 * the files left behind. A start counts as good when the child takes the lock and is still running
 * a moment later; it is then killed, as it would not end by itself. A refused start has to end on
 * its own, with code 0 when another copy is running and with -1 when it cannot go on. Files are
 * prepared before the child starts, and the messages are read after it has ended.
 */
#include "support/ChildProgram.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlQuery>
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
        // Looks about every 50 ms for up to 20 seconds. The pid must be the child's own, since a
        // lock file may still name an earlier process.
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

        // Another login session of the same user: its own runtime folder, the same data.
        const QString otherRuntime = program.homeFolder() + QStringLiteral("/other-run");
        QVERIFY(QDir().mkpath(otherRuntime));
        // A runtime folder is meant to belong to its user alone, so it gets mode 0700 as a real
        // session's folder would have.
        QVERIFY(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment otherSession;
        otherSession.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
        auto second = program.start(ChildProgram::Build::Test, QString(), otherSession);
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The second copy must leave with code 0 and without disturbing the first, although the
        // two have different runtime folders. The lock therefore has to depend on the shared data.
        QCOMPARE(first->state(), QProcess::Running);

        ::kill(pid_t(first->processId()), SIGKILL);
        // SIGKILL gives the program no chance to remove its lock file. Waiting here also collects
        // the dead child; until then its pid would still exist and could pass for a live holder.
        QVERIFY(first->waitForFinished(10000));

        auto third = program.start();
        QVERIFY(third->waitForStarted());
        QVERIFY(waitForLock(program, third->processId()));
        QVERIFY(!third->waitForFinished(1000)); // runs on normally
        third->kill();
        third->waitForFinished(10000);
        // Covers all three starts: neither the refused second copy nor the take-over by the third
        // may show a message box.
        QVERIFY(program.messages().isEmpty());
    }

    // What a start finds in the lock file decides: only a live holder keeps it out.
    void leftOverLockFiles_data()
    {
        // A QLockFile holds the pid, the program name and the host name on separate lines, and the
        // rows imitate or break that form.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("aged");
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("garbled") << QByteArray("\x01\x02not a pid\n") << false << false;
        // Pid 1 is a running process, but the program cannot read that, because the test takes all
        // rights from the file.
        QTest::newRow("unreadable") << QByteArray("1\nkorvel\n") << true << false;
        // A process that runs, but on another machine's name: the file was left behind.
        QTest::newRow("foreign host") << QByteArray::number(QCoreApplication::applicationPid())
                + "\nkorvel\nsome-other-host.example\n"
                                      << false << false;
        QTest::newRow("foreign host, old") << QByteArray("4242\nkorvel\nsome-other-host.example\n") << false << true;
        QTest::newRow("empty, old") << QByteArray() << false << true;
    }

    void leftOverLockFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, unreadable);
        QFETCH(bool, aged);
        ChildProgram program;
        QVERIFY(program.isReady());
        // The file is written before the program has ever run, so its folder has to be made by
        // hand.
        QVERIFY(QDir().mkpath(program.dataHome() + QStringLiteral("/TarVon")));
        QFile lock(program.lockFilePath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
        lock.close();
        // The age is set after the content, since writing would renew the time. ReadWrite opens
        // the file without emptying it, which WriteOnly would do.
        if (aged) {
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
            lock.close();
        }
        // Comes last, because a file without rights could no longer be opened to change its time.
        if (unreadable)
            QVERIFY(lock.setPermissions(QFileDevice::Permissions()));

        auto child = program.start();
        QVERIFY(child->waitForStarted());
        QVERIFY2(waitForLock(program, child->processId()), "the program did not take the lock over");
        QVERIFY(!child->waitForFinished(1000)); // runs on normally
        child->kill();
        child->waitForFinished(10000);
        QVERIFY(program.messages().isEmpty());
    }

    // A live holder wins, also when its lock file is older than Qt's stale time.
    void liveHolderKeepsTheLock_data()
    {
        QTest::addColumn<bool>("aged");
        QTest::newRow("fresh") << false;
        QTest::newRow("old file") << true;
    }

    void liveHolderKeepsTheLock()
    {
        QFETCH(bool, aged);
        ChildProgram program;
        QVERIFY(program.isReady());
        QVERIFY(QDir().mkpath(program.dataHome() + QStringLiteral("/TarVon")));
        // Here the test process itself is the live holder, so the lock file carries a real pid and
        // this machine's name.
        QLockFile holder(program.lockFilePath());
        QVERIFY(holder.tryLock(0));
        // Two days is far beyond QLockFile's default stale time of 30 seconds, so a start that
        // went by age alone would take the lock away.
        if (aged) {
            QFile file(program.lockFilePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        }

        auto child = program.start();
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
        // The lock must still belong to the test process: the child gave way and neither removed
        // nor rewrote the file.
        QCOMPARE(program.lockHolder(), QCoreApplication::applicationPid());
        QVERIFY(program.messages().isEmpty());
    }

    // A database file that SQLite cannot read: set aside, a new one is used, the user is told once.
    void damagedDatabaseIsReplacedAndReportedOnce()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        const QString dataFolder = program.dataHome() + QStringLiteral("/TarVon");
        QVERIFY(QDir().mkpath(dataFolder));
        QFile damaged(dataFolder + QStringLiteral("/mlautarvon.dll"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // An SQLite file begins with a fixed header text, so 4096 equal bytes cannot be opened as
        // a database.
        damaged.write(QByteArray(4096, '\x5a'));
        damaged.close();

        // The first start sets the file aside and reports it. The second finds the new database
        // and must stay silent, so the two starts together leave one message and one file set
        // aside.
        for (int start = 0; start < 2; ++start) {
            auto child = program.start();
            QVERIFY(child->waitForStarted());
            QVERIFY(waitForLock(program, child->processId()));
            QVERIFY(!child->waitForFinished(1000));
            child->kill();
            child->waitForFinished(10000);
        }
        const QStringList messages = program.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains(QStringLiteral("数据文件已损坏")));
        const QStringList aside = QDir(dataFolder).entryList({QStringLiteral("mlautarvon.dll.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The message has to name the file that was set aside, so the user can find it, and the
        // bytes in it must be unchanged.
        QVERIFY(messages.first().contains(aside.first()));
        QFile kept(dataFolder + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(4096, '\x5a'));
    }

    // A healthy links file that another program holds locked is no damage: the start says so and
    // ends, the file stays where it is with its links, and no other file is started.
    void lockedDatabaseIsLeftAndExplained()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        const QString dataFolder = program.dataHome() + QStringLiteral("/TarVon");
        QVERIFY(QDir().mkpath(dataFolder));
        const QString file = dataFolder + QStringLiteral("/mlautarvon.dll");
        {
            // The block ends the life of the query and the connection object before removeDatabase
            // is called; Qt warns that a connection is still in use otherwise.
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(file);
            QVERIFY(holder.open());
            QSqlQuery query(holder);
            QVERIFY(query.exec(QStringLiteral("create table tbProduct(mid integer primary key autoincrement,murl vchar)")));
            QVERIFY(query.exec(QStringLiteral("insert into tbProduct(murl) values('http://h/item/1.html')")));
            // An exclusive transaction keeps other connections out of this database until the
            // rollback, so the child meets a healthy but locked file for its whole run.
            QVERIFY(query.exec(QStringLiteral("begin exclusive")));

            auto child = program.start();
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 255); // -1
            // Ends the lock first and then reads the row back through the same connection, to show
            // that the links survived the refused start.
            QVERIFY(query.exec(QStringLiteral("rollback")));
            QVERIFY(query.exec(QStringLiteral("select murl from tbProduct")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("http://h/item/1.html"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        const QStringList messages = program.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("数据库文件被其他程序占用")), qPrintable(messages.first()));
        QVERIFY(messages.first().contains(QStringLiteral("mlautarvon.dll")));
        // The pattern with the star would also catch a copy that had been set aside, such as
        // "mlautarvon.dll.damaged-...", so a single name in the list rules that out.
        QCOMPARE(QDir(dataFolder).entryList({QStringLiteral("mlautarvon.dll*")}, QDir::Files),
            QStringList {QStringLiteral("mlautarvon.dll")});
        // No substitute database may appear beside the executable either, where new links would be
        // kept apart from the old ones.
        QVERIFY(!QFileInfo::exists(program.appFolder() + QStringLiteral("/mlautarvon.dll")));
    }

    // The message-box switch is part of the test build only: the shipped program carries no trace of it.
    void shippedProgramHasNoMessageLogSwitch()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        // Gives an empty array when the file cannot be opened, so callers have to check for that
        // before they search it.
        auto contents = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray shipped = contents(program.programPath(ChildProgram::Build::Shipped));
        const QByteArray testBuild = contents(program.programPath(ChildProgram::Build::Test));
        // An empty array contains nothing, so without this check an unread shipped program would
        // pass the last test.
        QVERIFY(!shipped.isEmpty() && !testBuild.isEmpty());
        // Shows that the name can be found as plain bytes in a build that has the switch, which
        // gives its absence from the other build a meaning.
        QVERIFY(testBuild.contains("KORVEL_MESSAGE_LOG"));
        QVERIFY(!shipped.contains("KORVEL_MESSAGE_LOG"));
    }

    void missingConfigurationShowsMessageAndEndsWithMinusOne()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        QVERIFY(QFile::remove(program.appFolder() + QStringLiteral("/tarvon.xdv")));
        // The program folder is writable here, so the switch and the log both belong beside the
        // executable.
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
        // This text belongs to a later step of the start, so its absence shows that the program
        // stopped at the configuration.
        QVERIFY(!logText.contains(QStringLiteral("openAppFolderAccess")));
    }

    void emptyConfigurationStartsWithDefaults()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        // The file exists but has no content. That must count as a configuration with default
        // values and not as a missing one, which would end the program with -1.
        program.writeConfig(QByteArray());
        auto child = program.start();
        QVERIFY(child->waitForStarted());
        QVERIFY(waitForLock(program, child->processId()));
        // The child has to outlive the lock by 1.5 seconds, so an end shortly after the
        // configuration was read would be noticed.
        QVERIFY(!child->waitForFinished(1500));
        child->kill();
        child->waitForFinished(10000);
        QVERIFY(program.messages().isEmpty());
    }
};

// The windows belong to the child process; the test needs only an event loop for QProcess and its
// waits.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
