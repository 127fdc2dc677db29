#include "KorvelVersion.h"
#include "support/ChildProgram.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The real program as a child process, run from a writable folder (build folder, unpacked copy) and
// from a read-only one (an installed program): where its files go, and the information options.
class TestInstalledRun : public QObject
{
    Q_OBJECT

private:
    // Keeps the program folder read-only while it lives, so the temporary folder can be removed after.
    class ReadOnlyFolder
    {
    public:
        // Takes the write right from owner, group and others but leaves read and execute, so the
        // folder can still be listed and entered. On Unix this stops entries from being created,
        // removed or renamed in it; files already inside keep their own rights.
        explicit ReadOnlyFolder(const QString& path)
            : m_path(path)
        {
            QFile::setPermissions(m_path,
                QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                    | QFile::ExeOther);
        }
        // Gives rights back to the owner alone instead of restoring the earlier ones. A guard
        // therefore has to be declared after the ChildProgram whose folder it covers, so that it
        // is destroyed first.
        ~ReadOnlyFolder() { QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

    private:
        QString m_path;
    };

    // Polls the lock about every 50 ms for up to 60 seconds. Comparing with the child's own pid
    // keeps another holder from counting as success, and qWait lets the event loop run between two
    // looks.
    static bool waitForLock(const ChildProgram& program, qint64 pid)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (program.lockHolder() == pid)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    static void touch(const QString& path)
    {
        // The parent folders come first because opening a file does not create them. WriteOnly
        // also empties a file that is already there.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Joins the text of the matching log files into one string. A missing folder lists no entries
    // and gives an empty string, so callers can use isEmpty to show that nothing was logged there.
    static QString readLogs(const QString& folder)
    {
        QString text;
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("korvel*.log")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // Sorted by name and with hidden entries included, so that two snapshots of a folder can be
    // compared directly. It sees added, removed and renamed entries, not changed contents.
    static QStringList folderEntries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // Starts the program expecting the missing-configuration end: one message box and exit code -1.
    static void expectMissingConfigurationEnd(const ChildProgram& program)
    {
        auto child = program.start();
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        // Unix passes on only the low eight bits of an exit code, so -1 arrives as 255.
        QCOMPARE(child->exitCode(), 255); // -1
        const QStringList messages = program.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith(QStringLiteral("提示\t")));
        QVERIFY(messages.first().contains(QStringLiteral("程序文件缺少，请重新安装程序或者联系")));
    }

private slots:
    void programFolderRightsDecideWhereFilesLive_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable folder: beside the executable") << false;
        QTest::newRow("read-only folder: per-user folders") << true;
    }

    void programFolderRightsDecideWhereFilesLive()
    {
        QFETCH(bool, readOnly);
        ChildProgram program;
        QVERIFY(program.isReady());
        const QString app = program.appFolder();
        const QString userConfig = program.homeFolder() + QStringLiteral("/.config/korvel/tarvon.xdv");
        const QString stateFolder = program.homeFolder() + QStringLiteral("/.local/state/korvel");
        QFile defaultConfig(app + QStringLiteral("/tarvon.xdv"));
        QVERIFY(defaultConfig.open(QIODevice::ReadOnly));
        // Read before the start, so that the user's copy can later be compared with what was
        // installed byte for byte.
        const QByteArray defaultContent = defaultConfig.readAll();
        defaultConfig.close();
        // Both places hold a switch file; only the one in the place in use may count.
        touch(app + QStringLiteral("/debug"));
        touch(stateFolder + QStringLiteral("/debug"));
        // Taken after the switch file was created, so that "debug" belongs to the expected list
        // and anything else found later was added by the program.
        const QStringList before = folderEntries(app);

        // Stays null in the writable case. Declared after program, it is destroyed before it, and
        // the folder is writable again by then.
        std::unique_ptr<ReadOnlyFolder> guard;
        if (readOnly)
            guard = std::make_unique<ReadOnlyFolder>(app);
        // Started from elsewhere, as from a menu: an installed program works in its own folder, which
        // holds the icons it loads by relative names.
        auto child = program.start(ChildProgram::Build::Test, program.homeFolder());
        QVERIFY(child->waitForStarted());
        QVERIFY(waitForLock(program, child->processId())); // past the configuration, building the window
        // Holding the lock is not enough: the child must also still be running 1.5 seconds later,
        // which rules out a start that fails right after taking it.
        QVERIFY(!child->waitForFinished(1500));
        // On Linux this link points to the working directory of a running process, so it has to be
        // read before the kill below.
        const QString workingDirectory
            = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(child->processId())).symLinkTarget();
        // The link gives a path with symbolic links resolved, so the expected folder is made
        // canonical too. Without that, a temporary folder reached through a link would compare as
        // different.
        QCOMPARE(workingDirectory, QFileInfo(readOnly ? app : program.homeFolder()).canonicalFilePath());
        child->kill();
        child->waitForFinished(10000);
        QVERIFY(program.messages().isEmpty());

        if (readOnly) {
            QFile copy(userConfig);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), defaultContent);
            // The masked rights must come out empty. A copy with mode 0600 passes, while 0644
            // fails because group and others could read it.
            QCOMPARE(
                copy.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), QFile::Permissions());
            QCOMPARE(folderEntries(app), before); // nothing written beside the executable
            QVERIFY(readLogs(stateFolder).contains(QStringLiteral("tarvon.xdv配置文件复制成功")));
        } else {
            // In a writable folder no user copy is made, and the switch file in the state folder
            // is ignored: logs appear beside the executable and none in the state folder.
            QVERIFY(!QFile::exists(userConfig));
            QVERIFY(readLogs(stateFolder).isEmpty());
            QVERIFY(!readLogs(app).isEmpty());
        }
    }

    void userCopyIsKeptOnLaterStarts()
    {
        ChildProgram program;
        QVERIFY(program.isReady());
        const QString userConfig = program.homeFolder() + QStringLiteral("/.config/korvel/tarvon.xdv");
        QDir().mkpath(QFileInfo(userConfig).path());
        QFile file(userConfig);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Known content put in place before the first start. Finding the same bytes after the run
        // shows that the installed default did not replace it.
        file.write("[main]\nwaitsec=7\n");
        file.close();

        ReadOnlyFolder guard(program.appFolder());
        auto child = program.start();
        QVERIFY(child->waitForStarted());
        QVERIFY(waitForLock(program, child->processId()));
        child->kill();
        child->waitForFinished(10000);

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[main]\nwaitsec=7\n"));
    }

    void unusableUserConfigurationEndsAsMissingConfiguration_data()
    {
        // The logged column holds the end of a path followed directly by the message, so the rows
        // need not know the temporary folder in front of it.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("config folder cannot be created") << "folder-is-file"
                                                         << "/.config/korvel配置文件夹创建失败";
        QTest::newRow("config folder not writable") << "folder-read-only"
                                                    << "/.config/korvel配置文件夹不可写";
        QTest::newRow("installed default missing") << "default-missing"
                                                   << "/tarvon.xdv默认配置文件无法读取";
        QTest::newRow("installed default unreadable") << "default-is-folder"
                                                      << "/tarvon.xdv默认配置文件无法读取";
    }

    void unusableUserConfigurationEndsAsMissingConfiguration()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logged);
        ChildProgram program;
        QVERIFY(program.isReady());
        const QString app = program.appFolder();
        const QString configFolder = program.homeFolder() + QStringLiteral("/.config/korvel");
        const QString stateFolder = program.homeFolder() + QStringLiteral("/.local/state/korvel");
        // The program folder will be read-only during the run, so the switch has to lie in the
        // state folder for a log to be written.
        touch(stateFolder + QStringLiteral("/debug"));

        // Lives until the end of the test, longer than the guard on the program folder, so the
        // configuration folder is still read-only when the results are checked.
        std::unique_ptr<ReadOnlyFolder> configGuard;
        if (fault == QLatin1String("folder-is-file")) {
            // A plain file under the folder's name makes creating that folder fail.
            touch(configFolder);
        } else if (fault == QLatin1String("folder-read-only")) {
            QVERIFY(QDir().mkpath(configFolder));
            configGuard = std::make_unique<ReadOnlyFolder>(configFolder);
        } else {
            // Has to happen before the program folder is made read-only, since entries cannot be
            // removed from or added to it afterwards.
            QVERIFY(QFile::remove(app + QStringLiteral("/tarvon.xdv")));
            // The path exists but cannot be read as a file, and the same log message is expected
            // as for a missing one.
            if (fault == QLatin1String("default-is-folder"))
                QVERIFY(QDir().mkdir(app + QStringLiteral("/tarvon.xdv")));
        }

        {
            // The inner block limits the read-only time to the run itself.
            ReadOnlyFolder guard(app);
            expectMissingConfigurationEnd(program);
        }
        // A failed start must not leave a configuration file behind that a later start would take
        // for the user's own.
        QVERIFY(!QFileInfo(configFolder + QStringLiteral("/tarvon.xdv")).isFile());
        const QString log = readLogs(stateFolder);
        QVERIFY2(log.contains(logged), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("[debug] 配置文件不存在\r\n")));
    }

    void informationOptionsPrintAndLeaveWithoutWindow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << "--version" << QStringLiteral("korvel %1\n").arg(QLatin1String(KORVEL_VERSION));
        QTest::newRow("--help") << "--help"
                                << "  --version  显示版本号后退出\n";
    }

    void informationOptionsPrintAndLeaveWithoutWindow()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        ChildProgram program;
        QVERIFY(program.isReady());
        // A display platform without a display: creating the application object would abort.
        QProcessEnvironment env = program.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(env);
        // Run through its own QProcess, so that the option and the reduced environment reach the
        // program as set here and its standard output can be read.
        process.start(program.appFolder() + QStringLiteral("/korvel"), {option});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(output.contains(expected), qPrintable(output));
        QCOMPARE(program.lockHolder(), 0); // never got as far as the single-instance check
    }

    // Refused before the application object exists: without a display too, and never a window.
    void unknownArgumentsRefusedWithUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("--bogus") << QStringList {"--bogus"} << "--bogus";
        QTest::newRow("after --tray") << QStringList {"--tray", "-x"} << "-x";
        QTest::newRow("a word") << QStringList {"links.txt"} << "links.txt";
        QTest::newRow("beside --version") << QStringList {"--version", "--verbose"} << "--verbose";
        QTest::newRow("Qt option's value, then one more") << QStringList {"-style", "fusion", "--bogus"} << "--bogus";
        QTest::newRow("Qt option without its value") << QStringList {"-platform"} << "-platform";
        QTest::newRow("a value where Qt takes none") << QStringList {"-platform=xcb"} << "-platform=xcb";
    }

    void unknownArgumentsRefusedWithUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        ChildProgram program;
        QVERIFY(program.isReady());
        QProcessEnvironment env = program.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program.appFolder() + QStringLiteral("/korvel"), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.startsWith(QStringLiteral("korvel: 无法识别的选项 %1\n").arg(named)), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("用法: korvel [--tray | --version | --help]\n")), qPrintable(errors));
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QCOMPARE(program.lockHolder(), 0);
    }

    // The application object's own options, in each form it reads, still start the program.
    void qtOptionsStillStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-platform, -style") << QStringList {"-platform", "offscreen", "-style", "fusion"};
        QTest::newRow("two dashes, --tray") << QStringList {"--platform", "offscreen", "--tray"};
        QTest::newRow("-style=, -reverse") << QStringList {"-style=fusion", "-reverse"};
    }

    void qtOptionsStillStart()
    {
        QFETCH(QStringList, arguments);
        ChildProgram program;
        QVERIFY(program.isReady());
        auto child = program.start(ChildProgram::Build::Test, QString(), QProcessEnvironment(), arguments);
        QVERIFY(child->waitForStarted());
        QVERIFY(waitForLock(program, child->processId()));
        child->kill();
        child->waitForFinished(10000);
        QVERIFY(program.messages().isEmpty());
    }
};

// QProcess and the waits need an application object, but the test itself shows no window, so it
// runs without a display.
QTEST_GUILESS_MAIN(TestInstalledRun)
#include "test_installed_run.moc"
