/*
 * Checks the log handler by sending real Qt messages and comparing the bytes that arrive in the
 * log file. Each test gets a fresh temporary folder, an executable path inside it and a fixed
 * clock, so names and time stamps are known in advance. A test creates the switch, or leaves it
 * out, and then installs the handler, because the switch is looked at on installation. The
 * executable path and the time, in contrast, are used anew for later messages, which lets a test
 * change them in between.
 */
#include "app/LogHandler.h"
#include "kit/AppPaths.h"
#include "kit/Clock.h"
#include "kit/ProductLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLogHandler : public QObject
{
    Q_OBJECT

private:
    // Made by init and deleted by cleanup for each test, data rows included, so no log or switch
    // carries over to the next.
    QTemporaryDir* m_dir = nullptr;

    QString folder() const { return m_dir->path(); }

    // Creates the switch first and installs the handler second; the other way round the log would
    // stay off. An empty name means no switch at all.
    void install(const QString& switchName, bool asFolder = false)
    {
        if (!switchName.isEmpty()) {
            if (asFolder) {
                QDir(folder()).mkdir(switchName);
            } else {
                QFile file(folder() + QLatin1Char('/') + switchName);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        LogHandler::installLogHandler();
    }

    // The date is written as yyMMdd, so 15 December 2025 is "251215". A missing file gives an
    // empty array and so fails a comparison with expected text.
    QByteArray logBytes(const QString& date) const
    {
        QFile file(folder() + QStringLiteral("/korvel.") + date + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList logFiles() const { return QDir(folder()).entryList({QStringLiteral("*.log")}, QDir::Files); }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        AppPaths::setAppFolderForTests(folder());
        AppPaths::setExecutablePathForTests(folder() + QStringLiteral("/korvel"));
        // Gives the stamp "2025-12-15 09:30:01.042"; the 42 milliseconds also show that the
        // fraction is padded to three digits.
        Clock::setNowForTests(QDateTime(QDate(2025, 12, 15), QTime(9, 30, 1, 42)));
    }

    void cleanup()
    {
        // Goes first, so that messages sent after this point no longer reach a handler whose
        // folder is about to be deleted.
        LogHandler::uninstallForTests();
        Clock::setNowForTests(QDateTime());
        delete m_dir;
    }

    void writesOneLinePerLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("expected");
        // The three level marks are equally wide, but "[Fatal]" is followed by the text without a
        // space, unlike the other two.
        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("2025-12-15 09:30:01.042 [debug] hello 7\r\n");
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("2025-12-15 09:30:01.042 [warn-] hello 7\r\n");
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("2025-12-15 09:30:01.042 [Fatal]hello 7\r\n");
    }

    void writesOneLinePerLevel()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, expected);
        install(QStringLiteral("debug"));
        // Qt has a separate macro for each level, so the number from the data row has to be turned
        // back into a call.
        switch (level) {
        case QtDebugMsg:
            qDebug() << "hello" << 7;
            break;
        case QtWarningMsg:
            qWarning() << "hello" << 7;
            break;
        default:
            qCritical() << "hello" << 7;
        }
        QCOMPARE(logBytes(QStringLiteral("251215")), expected);
    }

    void textItemsAreQuotedAndChineseKept()
    {
        install(QStringLiteral("debug"));
        // QDebug puts quotes around a QString but not around a plain C string, which is why only
        // the second item is quoted in the file.
        qDebug() << "goodurl" << QStringLiteral("http://x/列表");
        QCOMPARE(logBytes(QStringLiteral("251215")),
                 QByteArray("2025-12-15 09:30:01.042 [debug] goodurl \"http://x/列表\"\r\n"));
    }

    void linesAppendAndKeepLineFeeds()
    {
        install(QStringLiteral("debug"));
        // The message's own line feed stays, and the line end is added after it, giving "\n\r\n"
        // in the file.
        qDebug("addGroup sucess1\n");
        qDebug() << "second";
        QCOMPARE(logBytes(QStringLiteral("251215")),
                 QByteArray("2025-12-15 09:30:01.042 [debug] addGroup sucess1\n\r\n"
                            "2025-12-15 09:30:01.042 [debug] second\r\n"));
    }

    void nothingWithoutDebugSwitch()
    {
        install(QString());
        qDebug() << "one";
        qWarning() << "two";
        QVERIFY(logFiles().isEmpty());
    }

    // The per-product lines are written as plain debug lines while the log is on, and are not even
    // formatted while it goes nowhere.
    void productLinesFollowTheLog()
    {
        install(QStringLiteral("debug"));
        QVERIFY(lcProductLines().isDebugEnabled());
        // QDebug escapes the quotes inside a QString with a backslash. The Chinese text must come
        // through as UTF-8 and not as escape codes.
        qCDebug(lcProductLines) << "title" << QStringLiteral("蜂蜜 \"柚子\"");
        QCOMPARE(logBytes(QStringLiteral("251215")),
                 QByteArray("2025-12-15 09:30:01.042 [debug] title \"蜂蜜 \\\"柚子\\\"\"\r\n"));
        // The handler is taken out, and the switch and the first log are removed, so that the
        // second install decides afresh and the final check for log files starts from none.
        LogHandler::uninstallForTests();

        QVERIFY(QFile::remove(folder() + QStringLiteral("/debug")));
        QVERIFY(QFile::remove(folder() + QStringLiteral("/korvel.251215.log")));
        install(QString());
        QVERIFY(!lcProductLines().isDebugEnabled());
        bool formatted = false;
        // The function records that it was called. qCDebug skips its whole stream expression when
        // the category is off, so noted must never run.
        auto noted = [&formatted] {
            formatted = true;
            return QStringLiteral("x");
        };
        qCDebug(lcProductLines) << "state" << noted();
        QVERIFY(!formatted);
        QVERIFY(logFiles().isEmpty());
    }

    void switchCreatedAfterInstallHasNoEffect()
    {
        install(QString());
        QFile file(folder() + QStringLiteral("/debug"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qDebug() << "late";
        QVERIFY(logFiles().isEmpty());
    }

    void debugFolderSwitchesOn()
    {
        // What counts is that something named "debug" exists; a folder does as well as a file.
        install(QStringLiteral("debug"), true);
        qDebug() << "folder";
        QVERIFY(logBytes(QStringLiteral("251215")).endsWith("[debug] folder\r\n"));
    }

    void midnightStartsANewFile()
    {
        install(QStringLiteral("debug"));
        // The two messages are one millisecond apart but on different days, with no new install
        // between them, so the file name has to follow the clock.
        Clock::setNowForTests(QDateTime(QDate(2025, 12, 15), QTime(23, 59, 59, 999)));
        qDebug() << "before";
        Clock::setNowForTests(QDateTime(QDate(2025, 12, 16), QTime(0, 0, 0, 0)));
        qDebug() << "after";
        QCOMPARE(logBytes(QStringLiteral("251215")), QByteArray("2025-12-15 23:59:59.999 [debug] before\r\n"));
        QCOMPARE(logBytes(QStringLiteral("251216")), QByteArray("2025-12-16 00:00:00.000 [debug] after\r\n"));
    }

    void exeSuffixIsReplaced()
    {
        // Only the name is built here and nothing is opened, so a drive path works on any
        // platform. The lower-case ".exe" is dropped before the date, while ".EXE" stays in the
        // name.
        AppPaths::setExecutablePathForTests(QStringLiteral("D:/tools/app.exe"));
        QCOMPARE(LogHandler::logFileName(), QStringLiteral("D:/tools/app.251215.log"));
        AppPaths::setExecutablePathForTests(QStringLiteral("D:/tools/app.EXE"));
        QCOMPARE(LogHandler::logFileName(), QStringLiteral("D:/tools/app.EXE.251215.log"));
    }

    void unwritableLogIsLostSilently()
    {
        install(QStringLiteral("debug"));
        // Moved after installation to a folder that does not exist. The message is dropped, and
        // logging must not create the missing folders.
        AppPaths::setExecutablePathForTests(folder() + QStringLiteral("/missing/folder/korvel"));
        qDebug() << "lost";
        QVERIFY(!QFile::exists(folder() + QStringLiteral("/missing")));
    }
};

QTEST_GUILESS_MAIN(TestLogHandler)
#include "test_log_handler.moc"
