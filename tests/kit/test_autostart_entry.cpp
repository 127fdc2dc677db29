/*
 * Checks the session-start entry against the desktop's own tools instead of comparing its text.
 * For a range of folder names a small shell script is put where the program would be, APPIMAGE
 * points to it, and Platform writes the entry. The validator and gio then read that entry, and the
 * file the script leaves behind shows how it was started. The environment carries the state
 * between the steps: XDG_CONFIG_HOME is set once for the run, APPIMAGE anew for each row and
 * removed after it.
 */
#include "kit/Platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The autostart entry as the desktop reads it: it passes desktop-file-validate, and GLib's own
// launcher (gio) loads it and starts the program from its folder, whatever that folder is named.
class TestAutostartEntry : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;

    static QString run(const QString& program, const QStringList& arguments, int* exitCode)
    {
        QProcess process;
        // Error output joins the returned text, so a failed check can show the tool's own message.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(30000))
            return QStringLiteral("did not finish");
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

    // An executable stand-in for the program (the entry names it as an AppImage) that writes the
    // arguments it was given, one a line, to `record`.
    static bool writeStandIn(const QString& path, const QString& record)
    {
        // The folder under test does not exist yet in the fresh temporary directory.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The shell repeats the printf format for each argument, hence one line apiece. The record
        // path stands in single quotes, so it must not contain one itself.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + "'\n");
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty(),
            "desktop-file-validate is needed (install-deps: desktop-file-utils)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty(),
            "gio is needed (install-deps: libglib2.0-bin)");
        QVERIFY(m_config.isValid());
        // Sends the entry into the temporary directory, so a run leaves the user's real autostart
        // folder alone.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void cleanup()
    {
        qunsetenv("APPIMAGE");
        // Runs after the refused rows too, where no entry was written: removing an absent entry
        // must also report success.
        QVERIFY(Platform::setStartsWithSession(false));
    }

    void entryValidatesAndStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "korvel";
        QTest::newRow("space") << "My Programs";
        QTest::newRow("double quote") << "say \"hi\"";
        QTest::newRow("single quote") << "it's";
        QTest::newRow("dollar") << "$HOME and ${PATH}";
        QTest::newRow("percent") << "100% %u %%";
        QTest::newRow("Chinese") << "试用 软件";
        QTest::newRow("backslash, backtick") << "a\\b `ls`";
        QTest::newRow("all at once") << "我的 \"程序\" $X 50% 'q'";
    }

    void entryValidatesAndStartsTheProgram()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Lies beside the tested folder, not in it, so the script's own quoting never meets the
        // odd names.
        const QString record = dir.filePath(QStringLiteral("started.txt"));
        const QString program = dir.path() + QLatin1Char('/') + folder + QStringLiteral("/korvel.AppImage");
        QVERIFY(writeStandIn(program, record));
        qputenv("APPIMAGE", QFile::encodeName(program));

        QVERIFY(Platform::setStartsWithSession(true));
        QVERIFY(Platform::startsWithSession());
        const QString entry = Platform::sessionStartEntry();
        QCOMPARE(entry, m_config.path() + QStringLiteral("/autostart/korvel.desktop"));

        int code = -1;
        const QString validation = run(QStringLiteral("desktop-file-validate"), {entry}, &code);
        // Silence is required as well as exit code 0, so a mere warning fails the row.
        QVERIFY2(code == 0 && validation.trimmed().isEmpty(), qPrintable(validation));

        const QString launch = run(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, &code);
        QVERIFY2(code == 0, qPrintable(launch));
        // gio does not wait for the program it launches. Waiting for content, not mere existence,
        // matters because the shell creates the file before printf fills it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
        QFile started(record);
        QVERIFY(started.open(QIODevice::ReadOnly));
        // One argument and nothing else: a path split at a space or an expanded percent code would
        // show up here.
        QCOMPARE(started.readAll(), QByteArray("--tray\n"));
    }

    // A path with a control character cannot be written into Exec: no entry rather than a wrong one.
    void programWithControlCharacterIsRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("line break") << "line\nbreak";
        QTest::newRow("tab") << "tab\there";
        QTest::newRow("carriage return") << "cr\rhere";
    }

    void programWithControlCharacterIsRefused()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.path() + QLatin1Char('/') + folder + QStringLiteral("/korvel.AppImage");
        QVERIFY(writeStandIn(program, dir.filePath(QStringLiteral("started.txt"))));
        qputenv("APPIMAGE", QFile::encodeName(program));
        QVERIFY(!Platform::setStartsWithSession(true));
        QVERIFY(!QFile::exists(Platform::sessionStartEntry()));
        QVERIFY(!Platform::startsWithSession());
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "test_autostart_entry.moc"
