/*
 * Runs the database set-up against real SQLite files in a fresh temporary folder per test and
 * checks the file chosen, the log lines and the stored links. A start of the program is imitated
 * by calling the set-up through one helper, which captures the log; calling it again stands for
 * the next start. The tests plant damaged, locked, unreadable or misplaced files before such a
 * start, then look at the default connection, the folder contents and the trouble reported. Damage
 * must lead to a new file beside the kept old one, an unusable folder to the program's folder, and
 * a lock or missing right to a refusal that touches nothing.
 */
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/SqliteFile.h"
#include "run/ZiLinkStore.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Global because a Qt message handler is a plain function and cannot carry an object. It holds the
// lines since the last clear, so log checks must come before the next set-up.
QStringList g_log;

// Takes messages of every type without filtering, so an unexpected warning during the set-up also
// breaks the tests that compare the whole log.
void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}

// Reads through the default connection, the one the set-up opens. A missing table gives an empty
// list as well, which is why callers expecting no links also check that the table exists.
QStringList storedLinks()
{
    QStringList links;
    QSqlQuery query(QStringLiteral("select murl from tbProduct"));
    while (query.next())
        links << query.value(0).toString();
    return links;
}

// The link is bound as a value, so its text never becomes part of the SQL.
void insertLink(const QString& link)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("insert into tbProduct(murl) values(?)"));
    query.addBindValue(link);
    QVERIFY(query.exec());
}

// Runs a block as an ordinary user when the tests run as root, whom file modes do not stop. The
// saved user stays root, so the destructor can return.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        // The group changes first: once the user is no longer root, the process may not change its
        // group. The third argument keeps 0 as the saved id, which is what permits the way back.
        m_switched = setresgid(65534, 65534, 0) == 0 && setresuid(65534, 65534, 0) == 0;
    }
    // Reverses the order of the constructor: root's user id must be regained before the group can
    // be set.
    ~AsOrdinaryUser()
    {
        if (m_switched) {
            (void)setresuid(0, 0, 0);
            (void)setresgid(0, 0, 0);
        }
    }
    // Asks for the effective user instead of the flag, so it is also true when the tests were
    // started by an ordinary user and nothing had to be switched.
    bool ok() const { return geteuid() != 0; }

private:
    bool m_switched = false;
};

} // namespace

// The custom-link database: where it is opened, what is logged, and that it keeps links intact.
class TestDatabase : public QObject
{
    Q_OBJECT

private:
    // Renewed for each test row, so no database file passes from one to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QtMessageHandler m_previous = nullptr;
    // One object serves all tests and repeated starts, so each set-up must also clear the trouble
    // and the damaged file name reported by the one before.
    CommonKor m_kit;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    static QString dbName() { return QSqlDatabase::database().databaseName(); }

    // Sets the data base folder and the application folder, then runs the set-up with the log captured.
    bool initWith(const QString& dataBase, const QString& appFolder)
    {
        AppPaths::setAppDataBaseForTests(dataBase);
        AppPaths::setAppFolderForTests(appFolder);
        g_log.clear();
        // The handler is in place for the set-up call alone; messages from the test code around it
        // do not reach the captured log.
        m_previous = qInstallMessageHandler(collect);
        const bool ok = m_kit.initDatabase();
        qInstallMessageHandler(m_previous);
        return ok;
    }

    // Replaces the whole content, so it can also shorten an existing file.
    static void writeBytes(const QString& file, const QByteArray& content)
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(content), qint64(content.size()));
    }

    // The damaged file kept its bytes under a dated name, the log says where, and a new file works.
    void checkSetAside(const QString& file, const QByteArray& content, const QString& dataBase = QString())
    {
        const QString aside = m_kit.damagedDatabase();
        QVERIFY2(QFileInfo(aside).fileName().startsWith(
                     QStringLiteral("mlautarvon.dll.damaged-") + QDate::currentDate().toString("yyyyMMdd")),
            qPrintable(aside));
        // Same folder as the original, so the user finds the old file next to the new one.
        QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(file).absolutePath());
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // The line must name the full path of the kept file, and appear once, not once per
        // attempt.
        QCOMPARE(g_log.filter(QStringLiteral("数据库文件已损坏，已另存为") + aside).size(), 1);

        // The new database takes the old name; only the damaged one is renamed.
        QCOMPARE(QDir::toNativeSeparators(dbName()), QDir::toNativeSeparators(file));
        QVERIFY(QSqlDatabase::database().tables().contains("tbProduct"));
        QVERIFY(storedLinks().isEmpty());
        // An insert shows that the new file can be written, not merely opened.
        insertLink("http://h/item/5.html");
        QCOMPARE(storedLinks(), QStringList {"http://h/item/5.html"});

        // The next start finds a sound file: nothing more is set aside, the new link is there.
        QVERIFY(initWith(dataBase.isEmpty() ? path("data") : dataBase, path("app")));
        QVERIFY(m_kit.damagedDatabase().isEmpty());
        QCOMPARE(storedLinks(), QStringList {"http://h/item/5.html"});
    }

    // A plain file in a folder's place blocks creation for every user, even root, whom modes would
    // not stop. The parent folder must exist already.
    void makeFile(const QString& name)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Only the base folder is made here; the TarVon folder inside is left to the set-up or to
        // the test.
        QVERIFY(QDir().mkpath(path("data")));
        QVERIFY(QDir().mkpath(path("app")));
    }

    void cleanup()
    {
        // The connection is closed before its file is deleted with the folder. Passing false keeps
        // the call from opening a closed connection just to close it.
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        AppPaths::setAppDataBaseForTests(QString());
        AppPaths::setAppFolderForTests(QString());
        m_dir.reset();
    }

    void firstStartCreatesFolderFileAndTable()
    {
        QVERIFY(initWith(path("data"), path("app")));
        const QString folder = QDir::toNativeSeparators(path("data") + "/TarVon");
        const QString file = QDir::toNativeSeparators(folder + "/mlautarvon.dll");
        // The whole log is compared: creating the file and the table adds no line of its own.
        QCOMPARE(g_log, QStringList{folder + "文件夹创建成功"});
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(QDir::toNativeSeparators(dbName()), file);
        QVERIFY(QSqlDatabase::database().tables().contains("tbProduct"));
        QVERIFY(storedLinks().isEmpty());
        QVERIFY(!QFileInfo::exists(path("app/mlautarvon.dll")));
    }

    void laterStartLoadsLinksInInsertionOrder()
    {
        QVERIFY(initWith(path("data"), path("app")));
        // Unsorted and with a repeated link, so sorting the list or dropping duplicates would
        // show.
        const QStringList links{"http://h/item/3.html", "http://h/item/1.html", "http://h/item/3.html"};
        for (const QString& link : links)
            insertLink(link);
        QVERIFY(initWith(path("data"), path("app")));
        QVERIFY(g_log.isEmpty()); // no folder line; the failing create statement stays silent
        QCOMPARE(storedLinks(), links);
        QVERIFY(m_kit.damagedDatabase().isEmpty());
    }

    // A file SQLite cannot read is kept aside under a dated name, a new one takes its place.
    void damagedFileIsSetAsideAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("withJournal");
        // Computed bytes instead of random ones, so each run tests the same file: it begins 13,
        // 151 (7932 % 251).
        QByteArray random(8192, Qt::Uninitialized);
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << random << false;
        // 35 bytes, shorter than the 100-byte header of a SQLite file.
        QTest::newRow("text") << QByteArray("these are not the links you stored\n") << false;
        // The correct 16-byte signature followed by 84 bytes of 0xff fills exactly the 100-byte
        // header, so looking at the signature alone would take it for a database. The length is
        // given because the signature includes its final zero.
        QTest::newRow("header only") << QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\xff') << false;
        QTest::newRow("random bytes with a journal") << random << true;
    }

    void damagedFileIsSetAsideAndReplaced()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, withJournal);
        const QString file = path("data/TarVon/mlautarvon.dll");
        // No start has run yet, so the folder has to be made by hand to hold the planted file.
        QVERIFY(QDir().mkpath(path("data/TarVon")));
        writeBytes(file, content);
        if (withJournal)
            writeBytes(file + "-journal", QByteArray(512, 'j'));

        QVERIFY(initWith(path("data"), path("app")));
        checkSetAside(file, content);
        // A journal of the damaged file is never replayed into the new one.
        QVERIFY(!QFileInfo::exists(file + "-journal"));
    }

    // A real database cut short (a copy interrupted, a full disk) is damaged as well.
    void truncatedDatabaseIsSetAside()
    {
        QVERIFY(initWith(path("data"), path("app")));
        // Roughly 230 characters per link, some 90 KB in all, spread the table over many pages, so
        // that half the file lacks part of them.
        for (int i = 0; i < 400; ++i)
            insertLink(QStringLiteral("http://h/item/%1.html?padding=%2").arg(i).arg(QString(200, 'x')));
        // Closed so that the file is complete on disk and no open connection sees it being
        // replaced.
        QSqlDatabase::database().close();
        const QString file = path("data/TarVon/mlautarvon.dll");
        QFile whole(file);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // The first half keeps a valid header; the damage lies in the pages that are gone.
        const QByteArray cut = whole.read(whole.size() / 2);
        whole.close();
        writeBytes(file, cut);

        QVERIFY(initWith(path("data"), path("app")));
        checkSetAside(file, cut);
    }

    // The same set-aside in the fallback location, when the data folder cannot be used.
    void damagedFileInFallbackLocation()
    {
        makeFile("blocked");
        const QByteArray content("garbage, not a database, but long enough to have a header......................"
                                 "..........................................................................");
        writeBytes(path("app/mlautarvon.dll"), content);
        QVERIFY(initWith(path("blocked"), path("app")));
        // The data folder is passed along because the helper starts the program once more and must
        // land in the fallback location again, not in the usable data folder.
        checkSetAside(path("app/mlautarvon.dll"), content, path("blocked"));
    }

    void failedStatementsAreLogged_data()
    {
        // The number selects the case in the test's switch; 4 is its default branch.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("line");
        QTest::newRow("load") << 0 << "zi_link_load_fail";
        QTest::newRow("insert") << 1 << "zi_link_insert_fail";
        QTest::newRow("update") << 2 << "zi_link_update_fail";
        QTest::newRow("delete") << 3 << "zi_link_delete_fail";
        QTest::newRow("clear") << 4 << "zi_link_clear_fail";
    }

    // A table that is not there makes every statement fail at prepare time: each says so in the log.
    void failedStatementsAreLogged()
    {
        QFETCH(int, operation);
        QFETCH(QString, line);
        QVERIFY(initWith(path("data"), path("app")));
        // The set-up succeeded and the connection is open, so a failure can come only from the
        // table name.
        const ZiLinkStore store(QStringLiteral("tbMissing"));
        // Removes the set-up's line about the new folder, which would otherwise be counted below.
        g_log.clear();
        m_previous = qInstallMessageHandler(collect);
        // Each operation has its own sign of failure: an empty list, -1 for the insert, false for
        // the rest.
        switch (operation) {
        case 0:
            QVERIFY(store.loadAll().isEmpty());
            break;
        case 1:
            QCOMPARE(store.insert(QStringLiteral("http://h/item/1.html")), qint64(-1));
            break;
        case 2:
            QVERIFY(!store.update(1, QStringLiteral("http://h/item/1.html")));
            break;
        case 3:
            QVERIFY(!store.remove(1));
            break;
        default:
            QVERIFY(!store.removeAll());
        }
        qInstallMessageHandler(m_previous);
        // One line per failure, beginning with the operation's tag and naming the table.
        QCOMPARE(g_log.size(), 1);
        QVERIFY2(g_log.first().startsWith(line) && g_log.first().contains("tbMissing"), qPrintable(g_log.first()));
    }

    void existingFileWithOtherTablesIsUsed()
    {
        QVERIFY(QDir().mkpath(path("data/TarVon")));
        {
            // A connection name of its own keeps this apart from the default connection the set-up
            // uses.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
            other.setDatabaseName(path("data/TarVon/mlautarvon.dll"));
            QVERIFY(other.open());
            QSqlQuery(other).exec("create table tbOther(x integer)");
            QSqlQuery(other).exec("insert into tbOther values(7)");
            other.close();
        }
        // Outside the block on purpose: Qt wants every connection and query object of that name
        // gone before it is removed.
        QSqlDatabase::removeDatabase("other");
        QVERIFY(initWith(path("data"), path("app")));
        // The folder was there already, so no line about creating it, and a file with unfamiliar
        // tables is no reason to complain.
        QVERIFY(g_log.isEmpty());
        QSqlQuery query("select x from tbOther");
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 7);
        QVERIFY(QSqlDatabase::database().tables().contains("tbProduct"));
    }

    void unusableDataFolderFallsBack_data()
    {
        QTest::addColumn<QString>("dataBase");
        QTest::addColumn<QString>("blocker"); // a plain file where a folder would have to be
        // Three ways to lose the folder: the base is no folder, the base does not exist, or the
        // base is fine but the name TarVon is taken.
        QTest::newRow("base is a file") << "blocked" << "blocked";
        QTest::newRow("parent missing") << "missing/deeper" << "";
        QTest::newRow("TarVon is a file") << "data" << "data/TarVon";
    }

    void unusableDataFolderFallsBack()
    {
        QFETCH(QString, dataBase);
        QFETCH(QString, blocker);
        if (!blocker.isEmpty())
            makeFile(blocker);
        QVERIFY(initWith(path(dataBase), path("app")));
        const QString folder = QDir::toNativeSeparators(path(dataBase) + "/TarVon");
        QStringList expected;
        // Looks at the disk after the set-up: without a folder, the log must first report the
        // folder and then the database file that could not be made in it.
        if (!QFileInfo(folder).isDir())
            expected << folder + "文件夹创建失败";
        expected << QDir::toNativeSeparators(folder + "/mlautarvon.dll") + "数据库文件建立失败";
        QCOMPARE(g_log, expected);
        QVERIFY(!QFileInfo::exists(path("missing"))); // one level only: no parents are made
        QCOMPARE(dbName(), path("app") + "/mlautarvon.dll");
        QVERIFY(QSqlDatabase::database().tables().contains("tbProduct"));
        insertLink("http://h/item/9.html");
        QCOMPARE(storedLinks(), QStringList{"http://h/item/9.html"});
    }

    void bothLocationsFailing()
    {
        makeFile("blocked");
        // The program's folder is placed below a plain file, so the fallback cannot be created
        // either.
        QVERIFY(!initWith(path("blocked"), path("blocked/app")));
        // Three lines: the folder, the database file in it, and the file in the fallback location,
        // which is the last.
        QCOMPARE(g_log.size(), 3);
        QCOMPARE(g_log.last(), path("blocked/app") + "/mlautarvon.dll" + "数据库文件建立失败");
        QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
    }

    // Links are outside input: quotes, semicolons and SQL words must go in and out unchanged.
    void awkwardLinksAreStoredAndDeleted()
    {
        QVERIFY(initWith(path("data"), path("app")));
        // The second link would close an insert built from text and drop the table; the first and
        // last are equal, to test deletion of duplicates.
        const QStringList links{
            "http://h/item/1.html?a=\"x\"",
            "http://h/item/2.html'); drop table tbProduct; --",
            "http://h/item/3.html;delete from tbProduct",
            "http://h/item/4.html?q=' or '1'='1",
            "http://h/item/1.html?a=\"x\"",
        };
        for (const QString& link : links)
            insertLink(link);
        // Read back after another start, so the links are compared as they come from the file.
        QVERIFY(initWith(path("data"), path("app")));
        QCOMPARE(storedLinks(), links);

        QSqlQuery remove;
        remove.prepare("delete from tbProduct where murl = ?");
        remove.addBindValue(links.first());
        QVERIFY(remove.exec());
        // Deleting by value removes both equal links, the first and the fifth, and leaves the
        // three between them.
        QCOMPARE(storedLinks(), links.mid(1, 3));
    }

    // Only the user may read the links: the folder is 0700, the file 0600, looser ones are tightened.
    void filesArePrivate()
    {
        QVERIFY(initWith(path("data"), path("app")));
        const QString folder = path("data/TarVon");
        const QString file = folder + "/mlautarvon.dll";
        // Every right of anyone but the owner. Masking with it ignores the owner's own bits and
        // the current-user flags Qt adds to the result.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
        QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());
        // Opens up the existing file and, below, its folder: from 0600 to 0644 and from 0700 to
        // 0705. The next start must take these rights away again.
        QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadOther | QFile::ReadGroup));
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(initWith(path("data"), path("app")));
        QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
        QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());
    }

    // A healthy file that another program holds locked is no damage: it stays where it is with its
    // links, no other file is used, and the set-up says why.
    void lockedFileIsLeftInPlace()
    {
        QVERIFY(initWith(path("data"), path("app")));
        insertLink("http://h/item/1.html");
        // The program's own connection is closed, so the next set-up has to open the file anew and
        // meets the lock.
        QSqlDatabase::database().close();
        const QString file = path("data/TarVon/mlautarvon.dll");
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
            holder.setDatabaseName(file);
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            // Takes the lock at once instead of at the first write, and holds it until the
            // rollback.
            QVERIFY(lock.exec("begin exclusive"));
            // The set-up must report failure here: falling back to the program's folder would show
            // the user an empty list.
            QVERIFY(!initWith(path("data"), path("app")));
            QCOMPARE(m_kit.databaseTrouble(), SqliteFile::Trouble::Busy);
            QCOMPARE(m_kit.troubleFile(), QDir::toNativeSeparators(file));
            QVERIFY(m_kit.damagedDatabase().isEmpty());
            QVERIFY(lock.exec("rollback"));
            holder.close();
        }
        QSqlDatabase::removeDatabase("holder");
        // The pattern would also catch a renamed copy or a new file beside it; only the original
        // may be there.
        QCOMPARE(QDir(path("data/TarVon")).entryList({"mlautarvon.dll*"}), QStringList {"mlautarvon.dll"});
        QVERIFY(!QFileInfo::exists(path("app/mlautarvon.dll")));
        // Still the log of the failed start, which the next set-up clears.
        QVERIFY(g_log.filter("数据库文件无法读取").size() == 1);

        // Once the other program lets go, the links are all there.
        QVERIFY(initWith(path("data"), path("app")));
        QCOMPARE(m_kit.databaseTrouble(), SqliteFile::Trouble::None);
        QCOMPARE(storedLinks(), QStringList {"http://h/item/1.html"});
    }

    // A file the user may not read: left in place, no empty list from the program folder.
    void unreadableFileIsLeftInPlace()
    {
        QVERIFY(initWith(path("data"), path("app")));
        insertLink("http://h/item/2.html");
        QSqlDatabase::database().close();
        const QString file = path("data/TarVon/mlautarvon.dll");
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The content is kept now, while the file can still be read, to prove later that not a
        // byte changed.
        const QByteArray bytes = original.readAll();
        original.close();
        // The ordinary user must reach the folders; the file itself is the root's and closed to others.
        for (const QString& folder : {m_dir->path(), path("data"), path("data/TarVon"), path("app")})
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        // Mode 0200. It stops the ordinary user switched to from root, who is not the owner, and
        // equally a user who runs the tests and owns the file, as the owner's read right is gone.
        QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
        // Filled inside the block and checked after it, so the checks run with the original user's
        // rights again.
        bool ok = true;
        {
            AsOrdinaryUser user;
            if (!user.ok())
                QSKIP("needs an ordinary user");
            ok = initWith(path("data"), path("app"));
        }
        QVERIFY(!ok);
        QCOMPARE(m_kit.databaseTrouble(), SqliteFile::Trouble::NoAccess);
        QCOMPARE(m_kit.troubleFile(), QDir::toNativeSeparators(file));
        QVERIFY(m_kit.damagedDatabase().isEmpty());
        QVERIFY(!QFileInfo::exists(path("app/mlautarvon.dll")));
        QCOMPARE(QDir(path("data/TarVon")).entryList({"mlautarvon.dll*"}), QStringList {"mlautarvon.dll"});
        // Readable again, both for the comparison of the bytes and for the start that must find
        // the link.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), bytes);
        QVERIFY(initWith(path("data"), path("app")));
        QCOMPARE(storedLinks(), QStringList {"http://h/item/2.html"});
    }

    // Which SQLite failures count as damage: only corrupt and not-a-database.
    void troubleOfErrors_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("trouble");
        QTest::newRow("corrupt") << "11" << int(SqliteFile::Trouble::Damaged);
        QTest::newRow("not a database") << "26" << int(SqliteFile::Trouble::Damaged);
        QTest::newRow("busy") << "5" << int(SqliteFile::Trouble::Busy);
        QTest::newRow("locked") << "6" << int(SqliteFile::Trouble::Busy);
        QTest::newRow("I/O error") << "10" << int(SqliteFile::Trouble::Unreadable);
        // An extended code carries the primary one in its low byte: 266 = 256 + 10 is an I/O
        // error, 267 = 256 + 11 is corruption. Comparing whole numbers would miss both.
        QTest::newRow("extended I/O read") << "266" << int(SqliteFile::Trouble::Unreadable);
        QTest::newRow("extended corrupt vtab") << "267" << int(SqliteFile::Trouble::Damaged);
        QTest::newRow("cannot open") << "14" << int(SqliteFile::Trouble::Unreadable);
        QTest::newRow("read-only") << "8" << int(SqliteFile::Trouble::NoAccess);
        // An unknown failure must not count as damage, because damage gets the user's file
        // renamed.
        QTest::newRow("no code") << "" << int(SqliteFile::Trouble::Unreadable);
    }

    void troubleOfErrors()
    {
        QFETCH(QString, code);
        QFETCH(int, trouble);
        // The error is built by hand, with the code as text in the way Qt's SQLite driver reports
        // it, so no broken file is needed for each code.
        const QSqlError error("driver", "database", QSqlError::StatementError, code);
        QCOMPARE(int(SqliteFile::troubleOf(error)), trouble);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
