/*
 * Checks where the program keeps its configuration, switches, logs and saved files by pointing the
 * path functions at real folders in one temporary directory and giving those folders chosen modes.
 * The environment is redirected there before the first test, so the real home of whoever runs the
 * tests is not consulted for it. Each test sets modes or variables first and asks for the path
 * afterwards, because the answer follows from what is found at that moment. Folders are shared
 * between rows, so a test that takes rights away gives them back before it ends.
 */
#include "kit/AppPaths.h"
#include "kit/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Where the program's own files live, decided by the rights on its folder; real temporary folders.
class TestAppPaths : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, not one per test: what a row creates or locks is still there
    // for the next.
    QTemporaryDir m_dir;

    // Joins text only; nothing is created, so a test can also name a place that must stay missing.
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    static void setMode(const QString& folder, QFile::Permissions rights)
    {
        QVERIFY(QFile::setPermissions(folder, rights));
    }

    // Mode 0555. The execute bits stay because without them a folder cannot be entered, and the
    // tests are about writing alone.
    static constexpr QFile::Permissions kReadOnly
        = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Mode 0755: the owner may write, the others still may not.
    static constexpr QFile::Permissions kWritable = kReadOnly | QFile::WriteOwner;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Encoded as file names, since the environment holds bytes and the temporary path may
        // contain any characters.
        qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/.config"))));
        // A value inherited from the session would move the state folder away from
        // home/.local/state, which the expected paths are built on.
        qunsetenv("XDG_STATE_HOME");
    }

    // Also runs after a failed row, so a substituted folder or variable does not reach the next
    // one.
    void cleanup()
    {
        AppPaths::setAppFolderForTests(QString());
        AppPaths::setExecutablePathForTests(QString());
        qunsetenv("XDG_STATE_HOME");
    }

    void folderRightsChooseThePlaces_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable") << true;
        QTest::newRow("read-only") << false;
    }

    void folderRightsChooseThePlaces()
    {
        QFETCH(bool, writable);
        // A folder name per row, so that the rights left by one row cannot decide the other.
        const QString app = path(writable ? QStringLiteral("app-rw") : QStringLiteral("app-ro"));
        QVERIFY(QDir().mkpath(app));
        // The mode has to be in place before the first question below, as that answer is kept
        // afterwards.
        setMode(app, writable ? kWritable : kReadOnly);
        AppPaths::setAppFolderForTests(app);
        AppPaths::setExecutablePathForTests(app + QStringLiteral("/korvel"));

        QCOMPARE(AppPaths::usesUserFolders(), !writable);
        // The default path stays in the program's folder in both rows; only the path in use moves
        // to the user's folders.
        QCOMPARE(AppPaths::defaultConfigPath(), app + QStringLiteral("/tarvon.xdv"));
        const QString state = path(QStringLiteral("home/.local/state/korvel"));
        if (writable) {
            QCOMPARE(AppPaths::configFilePath(), app + QStringLiteral("/tarvon.xdv"));
            QCOMPARE(AppPaths::switchFolder(), app);
            QCOMPARE(AppPaths::logFileStem(), app + QStringLiteral("/korvel"));
        } else {
            QCOMPARE(AppPaths::configFilePath(), path(QStringLiteral("home/.config/korvel/tarvon.xdv")));
            QCOMPARE(AppPaths::switchFolder(), state);
            QCOMPARE(AppPaths::logFileStem(), state + QStringLiteral("/korvel"));
        }

        // Decided once: a change of rights during the run moves nothing.
        setMode(app, writable ? kReadOnly : kWritable);
        // In the writable row the folder is read-only by now, yet the answer must still be false;
        // in the other row it must still be true.
        QCOMPARE(AppPaths::usesUserFolders(), !writable);
        setMode(app, kWritable);
    }

    void folderWritableFollowsTheRights_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("writable");
        QTest::newRow("owner may write") << "rw" << true;
        QTest::newRow("read-only for everyone") << "ro" << false;
        QTest::newRow("missing") << "missing" << false;
        // The file itself can be written by its owner, so the expected false comes from its not
        // being a folder.
        QTest::newRow("a file, not a folder") << "file" << false;
    }

    void folderWritableFollowsTheRights()
    {
        QFETCH(QString, kind);
        QFETCH(bool, writable);
        const QString target = path(QStringLiteral("rights-") + kind);
        if (kind == QLatin1String("file")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(target));
            setMode(target, kind == QLatin1String("ro") ? kReadOnly : kWritable);
        }
        QCOMPARE(Platform::folderWritable(target), writable);
        if (kind == QLatin1String("ro"))
            setMode(target, kWritable);
    }

    // A save dialog starts where the user can write: Documents, else home; never the program's folder.
    void saveFolderIsOneTheUserCanWrite_data()
    {
        QTest::addColumn<QString>("documents");
        QTest::addColumn<bool>("homeWritable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("documents") << "rw" << true << "home/Documents";
        QTest::newRow("no documents folder") << "missing" << true << "home";
        QTest::newRow("read-only documents") << "ro" << true << "home";
        // An empty expectation stands for the system's temporary folder, the last resort.
        QTest::newRow("nothing of the user's") << "missing" << false << "";
    }

    void saveFolderIsOneTheUserCanWrite()
    {
        QFETCH(QString, documents);
        QFETCH(bool, homeWritable);
        QFETCH(QString, expected);
        const QString home = path(QStringLiteral("home"));
        const QString docs = home + QStringLiteral("/Documents");
        // The row before may have left a Documents folder, which would spoil the rows that need it
        // missing.
        QDir(docs).removeRecursively();
        QVERIFY(QDir().mkpath(home));
        if (documents != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(docs));
            setMode(docs, documents == QLatin1String("ro") ? kReadOnly : kWritable);
        }
        // Comes after Documents is made, because a read-only home would refuse the new folder.
        setMode(home, homeWritable ? kWritable : kReadOnly);
        const QString app = path(QStringLiteral("app-ro"));
        // No mode is set here: the program's folder must be passed over even when it could be
        // written.
        QVERIFY(QDir().mkpath(app));
        AppPaths::setAppFolderForTests(app);

        // The answer is kept and the rights are restored before comparing, since a failed
        // comparison leaves the function at once and the next row would meet a locked home.
        const QString chosen = AppPaths::saveFolder();
        setMode(home, kWritable);
        if (QFileInfo::exists(docs))
            setMode(docs, kWritable);
        QCOMPARE(chosen, expected.isEmpty() ? QDir::tempPath() : path(expected));
        QVERIFY(chosen != app);
    }

    void stateFolderFollowsXdgStateHome_data()
    {
        QTest::addColumn<QByteArray>("xdgStateHome");
        QTest::addColumn<QString>("expected");
        const QString fallback = path(QStringLiteral("home/.local/state/korvel"));
        QTest::newRow("unset") << QByteArray() << fallback;
        QTest::newRow("absolute") << QFile::encodeName(path(QStringLiteral("state")))
                                  << path(QStringLiteral("state/korvel"));
        // The XDG rules accept absolute paths only, so "state" must give the same folder as no
        // value at all.
        QTest::newRow("relative is ignored") << QByteArray("state") << fallback;
    }

    void stateFolderFollowsXdgStateHome()
    {
        QFETCH(QByteArray, xdgStateHome);
        QFETCH(QString, expected);
        // An empty row leaves the variable unset instead of setting it to an empty text.
        if (!xdgStateHome.isEmpty())
            qputenv("XDG_STATE_HOME", xdgStateHome);
        QCOMPARE(AppPaths::userStateFolder(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
