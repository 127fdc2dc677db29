#include "history/FileErrorText.h"
#include "support/FailingDisks.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSaveFile>
#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <memory>

// The user's text for real failed files, with Qt's texts in English and in Chinese (the program
// loads Qt's Chinese catalogue, which translates some of the system's texts).
class TestFileErrorText : public QObject
{
    Q_OBJECT

private:
    enum Step { OpenToRead, OpenToWrite, WriteMuch };

    FailingDisks m_disks;
    QTemporaryDir m_dir;
    QTranslator m_qtCatalogue;
    static inline QStringList s_log;

    static void collectLog(QtMsgType, const QMessageLogContext&, const QString& text) { s_log << text; }

    // Writes a megabyte in the pieces the device takes; false once it refuses.
    static bool writeMuch(QFileDevice& file)
    {
        const QByteArray block(1 << 20, 'x');
        qint64 done = 0;
        while (done < block.size()) {
            const qint64 n = file.write(block.constData() + done, block.size() - done);
            if (n <= 0)
                return false;
            done += n;
        }
        if (auto* save = qobject_cast<QSaveFile*>(&file))
            return save->commit();
        return file.flush();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_qtCatalogue.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        // Reachable by the ordinary user that the rights cases run as.
        QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7755));
        const QDir dir(m_dir.path());
        QVERIFY(dir.mkdir(QStringLiteral("folder")));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("folder")), QFile::Permissions(0x7777)));
        QVERIFY(dir.mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        for (const QString name : {QStringLiteral("old.csv"), QStringLiteral("secret.csv")}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("a,b\r\n");
        }
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("old.csv")), QFile::ReadOwner | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("secret.csv")), QFile::Permissions()));
    }

    void failedFiles_data()
    {
        QTest::addColumn<bool>("chineseQt");
        QTest::addColumn<bool>("saveFile");
        QTest::addColumn<QString>("path"); // relative to the test folder; "ro:" and "full:" for the disks
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        for (const bool chineseQt : {false, true}) {
            const char* qt = chineseQt ? "Qt in Chinese" : "Qt in English";
            const auto row
                = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", name, qt) << chineseQt; };
            row("missing folder") << true << "no/such/folder/a.csv" << int(OpenToWrite) << "找不到文件或文件夹";
            row("missing file") << false << "absent.csv" << int(OpenToRead) << "找不到文件或文件夹";
            row("a folder") << true << "folder" << int(OpenToWrite) << "这是一个文件夹";
            row("no rights to the folder") << true << "locked/a.csv" << int(OpenToWrite) << "没有权限";
            row("read-only file") << true << "old.csv" << int(OpenToWrite) << "没有权限";
            row("no rights to read") << false << "secret.csv" << int(OpenToRead) << "没有权限";
            row("device full") << false << "/dev/full" << int(WriteMuch) << "磁盘已满";
            row("read-only disk") << true << "ro:a.csv" << int(OpenToWrite) << "磁盘只读";
            row("disk full") << true << "full:a.csv" << int(WriteMuch) << "磁盘已满";
        }
    }

    void failedFiles()
    {
        QFETCH(bool, chineseQt);
        QFETCH(bool, saveFile);
        QFETCH(QString, path);
        QFETCH(int, step);
        QFETCH(QString, expected);
        if (path.startsWith(QLatin1String("ro:")) || path.startsWith(QLatin1String("full:"))) {
            if (!m_disks.isReady())
                QSKIP(qPrintable(QStringLiteral("no test disk: ") + m_disks.reason()));
            const bool readOnly = path.startsWith(QLatin1String("ro:"));
            path = QDir(readOnly ? m_disks.readOnlyFolder() : m_disks.fullFolder()).filePath(path.section(':', 1));
        } else if (!path.startsWith(QLatin1Char('/'))) {
            path = QDir(m_dir.path()).filePath(path);
        }
        if (chineseQt)
            QCoreApplication::installTranslator(&m_qtCatalogue);
        auto removeCatalogue = qScopeGuard([this] { QCoreApplication::removeTranslator(&m_qtCatalogue); });

        std::unique_ptr<QFileDevice> file;
        if (saveFile) {
            auto save = std::make_unique<QSaveFile>(path);
            save->setDirectWriteFallback(false);
            file = std::move(save);
        } else {
            file = std::make_unique<QFile>(path);
        }
        bool done = false;
        {
            OrdinaryUser user;
            if (step == OpenToRead)
                done = file->open(QIODevice::ReadOnly);
            else if (step == OpenToWrite)
                done = file->open(QIODevice::WriteOnly);
            else
                done = file->open(QIODevice::WriteOnly) && writeMuch(*file);
        }
        QVERIFY2(!done, qPrintable(path));
        const QString systemText = file->errorString();
        QVERIFY(!systemText.isEmpty());

        s_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectLog);
        const QString text = FileErrorText::of(*file);
        qInstallMessageHandler(previous);
        QCOMPARE(text, expected);
        // The system's own words stay in the log for whoever reads it later.
        QCOMPARE(s_log.size(), 1);
        QVERIFY2(s_log.first().contains(systemText) && s_log.first().contains(path), qPrintable(s_log.first()));
    }

    // The numbers the C library reports; an unknown one keeps the system's text for the user.
    void systemErrors_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ENOENT") << ENOENT << "找不到文件或文件夹";
        QTest::newRow("ENOTDIR") << ENOTDIR << "找不到文件或文件夹";
        QTest::newRow("EACCES") << EACCES << "没有权限";
        QTest::newRow("EPERM") << EPERM << "没有权限";
        QTest::newRow("EROFS") << EROFS << "磁盘只读";
        QTest::newRow("ENOSPC") << ENOSPC << "磁盘已满";
        QTest::newRow("EDQUOT") << EDQUOT << "磁盘已满";
        QTest::newRow("EISDIR") << EISDIR << "这是一个文件夹";
        QTest::newRow("EIO") << EIO << QStringLiteral("系统错误（%1）").arg(qt_error_string(EIO));
    }

    void systemErrors()
    {
        QFETCH(int, number);
        QFETCH(QString, expected);
        QCOMPARE(FileErrorText::text(FileErrorText::causeOf(number), qt_error_string(number)), expected);
    }
};

QTEST_GUILESS_MAIN(TestFileErrorText)
#include "test_file_error_text.moc"
