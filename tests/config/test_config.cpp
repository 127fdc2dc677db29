#include "config/ConfigFile.h"
#include "config/ConfigTarv.h"
#include "config/ConfigValues.h"
#include "config/SecretStore.h"
#include "config/Settings.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestConfig : public QObject
{
    Q_OBJECT

private:
    // Owned by the fixture: created in init() and deleted in cleanup(). The paths used by the
    // helpers hang off it, so they are valid only between those two calls.
    QTemporaryDir* m_dir = nullptr;

    // Must match the file name Settings uses inside the application folder;
    // loadReadsTheProgramFile compares the two paths.
    QString configPath() const { return m_dir->path() + QStringLiteral("/tarvon.xdv"); }

    // Replaces the whole file. A failed QVERIFY here records the failure but returns only from
    // this helper, so the calling test goes on to its next statement.
    void writeConfig(const QByteArray& content)
    {
        // The local QFile closes at the end of the helper, which flushes the bytes before a
        // following read opens the same path.
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Gives the raw bytes, unlike storedPassword(), which goes through the INI parser. A file that
    // cannot be opened looks the same as an empty one.
    QByteArray configBytes() const
    {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The program's file, as start-up reads it.
    void readConfig() { Settings::instance().read(); }

    // Passes on the result of set(): false means the secret could not be protected and was not
    // stored.
    static bool storeSecret(const QString& secret) { return Settings::instance().set(Settings::LoginPasswd, secret); }

private slots:
    // Runs before each test and before each data row. The two folder overrides must come before
    // any settings or secret call, or that call would work on the folders set earlier. The keys
    // folder is not created here; it appears when a secret is first protected, so each run gets
    // its own key.
    void init()
    {
        m_dir = new QTemporaryDir;
        AppPaths::setAppFolderForTests(m_dir->path());
        SecretStore::setKeyFolderForTests(m_dir->path() + QStringLiteral("/keys"));
        writeConfig(QByteArray());
    }

    void cleanup()
    {
        // Deleting the QTemporaryDir removes the folder with everything in it, including the
        // config and the key.
        delete m_dir;
    }

    void emptyFileGivesDefaults()
    {
        // Dirty values first: without them the test would pass even if read() left missing keys
        // untouched.
        G_WAIT_SEC = 9;
        G_LOGIN_USER = QStringLiteral("left over");
        readConfig();
        QCOMPARE(G_SOFT_TITLE, QStringLiteral("Korvel自动试用软件V2.8"));
        QCOMPARE(G_WAIT_SEC, 0);
        QCOMPARE(G_AUTO_LOGIN, 0);
        QCOMPARE(G_MAIL_SAVE, 1);
        QVERIFY(G_LOGIN_USER.isEmpty());
        QVERIFY(G_LOGIN_PASSWD.isEmpty());
        QVERIFY(!G_MAIL_CLICKDATE.isValid());
        QCOMPARE(G_CONTACT_QQ, QString::fromUtf8(ConfigDefaults::kContactQq));
        // The chat link is a template with the contact number put in. Checking for the number and
        // for a remaining %1 shows that the replacement took place for the default number too.
        QVERIFY(G_QQ_CHAT_URL.contains(QStringLiteral("uin=") + G_CONTACT_QQ + QStringLiteral("&site=qq")));
        QVERIFY(!G_QQ_CHAT_URL.contains(QStringLiteral("%1")));
    }

    // Rows give the file content, a label from the hash in valuesAreRead() and the expected text.
    // Numbers that do not parse become 0, so waitsec=abc gives "0". Base64 fields are decoded, so
    // MTIzNDU2 gives 123456.
    void valuesAreRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("waitsec number") << QByteArray("[main]\nwaitsec=3\n") << "waitsec" << "3";
        QTest::newRow("waitsec letters") << QByteArray("[main]\nwaitsec=abc\n") << "waitsec" << "0";
        QTest::newRow("daili") << QByteArray("[main]\ndaili=1\n") << "daili" << "1";
        QTest::newRow("title") << QByteArray("[show]\ntitle=Demo V9\n") << "title" << "Demo V9";
        QTest::newRow("qq base64") << QByteArray("[show]\nqq=MTIzNDU2\n") << "qq" << "123456";
        QTest::newRow("account base64") << QByteArray("[main]\nlguser=5byg5LiJ\n") << "user" << "张三";
        // A password without the enc1: marker is taken as plain Base64, so files written before
        // protection still open.
        QTest::newRow("legacy password") << QByteArray("[main]\nlgpasswd=c2VjcmV0\n") << "passwd" << "secret";
        QTest::newRow("login url") << QByteArray("[weburl]\nloginurl=http://127.0.0.1:9/login\n") << "loginurl"
                                   << "http://127.0.0.1:9/login";
        // The marker decides how the value is treated: once it is present, a value that cannot be
        // unprotected gives an empty password instead of its raw text.
        QTest::newRow("broken protected password") << QByteArray("[main]\nlgpasswd=enc1:AAAA\n") << "passwd" << "";
        // The length is passed explicitly because the data starts with a NUL byte; built from the
        // pointer alone, the array would be empty.
        QTest::newRow("binary junk") << QByteArray("\x00\xff[main\nwaitsec\x01=7\n", 17) << "waitsec" << "0";
    }

    void valuesAreRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        writeConfig(content);
        readConfig();
        // Built after readConfig() because it copies the globals as they are at this moment. A
        // label missing from this table would yield an empty string, so new rows need an entry
        // here.
        const QHash<QString, QString> values{
            {QStringLiteral("waitsec"), QString::number(G_WAIT_SEC)},
            {QStringLiteral("daili"), QString::number(G_DAILI)},
            {QStringLiteral("title"), G_SOFT_TITLE},
            {QStringLiteral("qq"), G_CONTACT_QQ},
            {QStringLiteral("user"), G_LOGIN_USER},
            {QStringLiteral("passwd"), G_LOGIN_PASSWD},
            {QStringLiteral("loginurl"), G_LOGIN_URL},
        };
        QCOMPARE(values.value(what), expected);
    }

    void contactNumberReachesChatLink()
    {
        writeConfig("[show]\nqq=MTIzNDU2\n");
        readConfig();
        // The trailing & is part of the check: it makes sure the number ends there and is not the
        // start of a longer one.
        QVERIFY(G_QQ_CHAT_URL.contains(QStringLiteral("uin=123456&")));
    }

    // Writes one key of several kinds to the same file, then reads them back together, so a write
    // that dropped earlier keys would show up. The text includes quotes, a semicolon and non-Latin
    // characters, which an INI file has to escape or encode.
    void writersRoundTrip()
    {
        Settings& settings = Settings::instance();
        settings.set(Settings::LoginUser, QStringLiteral("用户 one"));
        settings.set(Settings::LoginPasswd, QStringLiteral("p\"a;ss</script>密"));
        settings.set(Settings::MailPasswd, QStringLiteral("mailpw"));
        settings.set(Settings::WaitSec, 12);
        settings.set(Settings::MailClickDate, QDate(2026, 1, 2));
        // set() has already changed the values in memory. Resetting them means the comparisons
        // below can succeed only with what comes back from the file.
        ConfigDefaults::reset();
        readConfig();
        QCOMPARE(G_LOGIN_USER, QStringLiteral("用户 one"));
        QCOMPARE(G_LOGIN_PASSWD, QStringLiteral("p\"a;ss</script>密"));
        QCOMPARE(G_MAIL_PASSWD, QStringLiteral("mailpw"));
        QCOMPARE(G_WAIT_SEC, 12);
        QCOMPARE(G_MAIL_CLICKDATE, QDate(2026, 1, 2));
    }

    void passwordsNeverStoredInTheClear()
    {
        const QString password = QStringLiteral("hunter2-secret");
        storeSecret(password);
        const QByteArray stored = configBytes();
        // QSettings quotes a value that contains characters such as =, which Base64 padding can
        // bring in, so both spellings are accepted.
        QVERIFY(stored.contains("lgpasswd=\"enc1:") || stored.contains("lgpasswd=enc1:"));
        QVERIFY(!stored.contains(password.toUtf8()));
        // Base64 alone would hide the text from the check above yet be readable by anyone, so that
        // form is ruled out as well.
        QVERIFY(!stored.contains(password.toUtf8().toBase64()));
    }

    void keyFileIsPrivate()
    {
        // The key file comes into being as a side effect of protecting a first secret; the text
        // itself does not matter.
        storeSecret(QStringLiteral("x"));
        const QFile::Permissions permissions = QFile::permissions(SecretStore::keyFilePath());
        QCOMPARE(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(permissions & QFile::ReadOwner);
        // Written whole through a temporary file that replaced nothing else: only the key remains.
        const QFileInfo key(SecretStore::keyFilePath());
        QCOMPARE(key.size(), qint64(32));
        // Hidden entries are listed too, so a temporary file with a leading dot would also be
        // noticed.
        QCOMPARE(QDir(key.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList {QStringLiteral("secret.key")});
        QCOMPARE(QFile::permissions(key.absolutePath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    void protectedValueWithoutItsKeyReadsEmpty()
    {
        storeSecret(QStringLiteral("gone"));
        // Reading after the removal must give an empty password, so the key has to come from disk
        // at the time of use; a copy kept in memory would make this test fail.
        QVERIFY(QFile::remove(SecretStore::keyFilePath()));
        readConfig();
        QVERIFY(G_LOGIN_PASSWD.isEmpty());
    }

    void protectedValueWithAnotherKeyReadsEmpty()
    {
        storeSecret(QStringLiteral("gone"));
        QFile key(SecretStore::keyFilePath());
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The replacement has the proper length of 32 bytes, so a size check cannot reject it. The
        // mismatch has to be noticed while the value is being unprotected.
        key.write(QByteArray(32, 'k'));
        // Closing flushes the new key before the read below opens it.
        key.close();
        readConfig();
        QVERIFY(G_LOGIN_PASSWD.isEmpty());
    }

    void unreadableKeyFileGivesEmptyNotCrash()
    {
        QDir().mkpath(SecretStore::keyFilePath()); // a folder where the key file should be
        // An empty result is how protect() reports failure, and callers have to tell it apart from
        // a protected value. unprotect() answers in the same way.
        QVERIFY(SecretStore::protect(QStringLiteral("x")).isEmpty());
        QVERIFY(SecretStore::unprotect(QStringLiteral("enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==")).isEmpty());
    }

    // Opens the file through its own QSettings, which undoes INI quoting, so the result can be
    // compared directly and tested for the marker at its start.
    QString storedPassword() const
    {
        return QSettings(configPath(), QSettings::IniFormat).value(QStringLiteral("main/lgpasswd")).toString();
    }

    // A key that cannot be used: saving a password neither wipes nor replaces the stored one.
    void unusableKeyLeavesStoredPassword_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("wrong size") << "short";
        QTest::newRow("empty key file") << "empty";
        QTest::newRow("too long") << "long";
        QTest::newRow("a folder") << "folder";
        // A link without a target counts as not existing for QFile::exists(), so it could be
        // mistaken for a key not made yet. It has to be treated as an unusable key instead.
        QTest::newRow("dangling link") << "link";
        QTest::newRow("unreadable") << "unreadable";
    }

    // Stores a password with a good key, damages the key in the way the row names, then tries to
    // save another. A new key in place of the damaged one would make the stored value unreadable
    // for good, so the save must fail and leave that value alone.
    void unusableKeyLeavesStoredPassword()
    {
        QFETCH(QString, damage);
        // File modes do not stop root from reading, so under root the key would still be usable
        // and the refusal expected below would not come.
        if (damage == QLatin1String("unreadable") && ::geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(storeSecret(QStringLiteral("old password")));
        const QString before = storedPassword();
        QVERIFY(before.startsWith(QLatin1String(SecretStore::kMarker)));

        const QString keyPath = SecretStore::keyFilePath();
        QVERIFY(QFile::remove(keyPath));
        QFile key(keyPath);
        if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(keyPath));
        } else if (damage == QLatin1String("link")) {
            // The target name ends in .gone and is not created, which leaves the link dangling.
            QVERIFY(QFile::link(keyPath + QStringLiteral(".gone"), keyPath));
        } else {
            QVERIFY(key.open(QIODevice::WriteOnly));
            // The sizes are half, double and none of the 32 bytes a key has. The last branch
            // serves the unreadable row: its content has the right length, so only the missing
            // read permission makes it unusable.
            key.write(damage == QLatin1String("short") ? QByteArray(16, 'k')
                    : damage == QLatin1String("long")  ? QByteArray(64, 'k')
                    : damage == QLatin1String("empty") ? QByteArray()
                                                       : QByteArray(32, 'k'));
            key.close();
            if (damage == QLatin1String("unreadable"))
                QVERIFY(key.setPermissions(QFileDevice::WriteOwner));
        }

        QVERIFY(!storeSecret(QStringLiteral("new password")));
        QCOMPARE(storedPassword(), before);
        // The message for the user has to name the key file, as that is what needs attention.
        QVERIFY(Settings::secretNotSavedText().contains(keyPath));
        // The field showed empty (the value cannot be read now): saving it keeps the stored value.
        readConfig();
        QVERIFY(G_LOGIN_PASSWD.isEmpty());
        // Saving the empty field reports success but must not write. This differs from an empty
        // password on a fresh file, which keysRoundTrip expects to be stored as an empty string.
        QVERIFY(storeSecret(G_LOGIN_PASSWD));
        QCOMPARE(storedPassword(), before);
    }

    // Others must not read or swap the key: loose modes are tightened whenever the key is used.
    void looseKeyModesAreTightened_data()
    {
        QTest::addColumn<int>("fileModes");
        QTest::addColumn<int>("folderModes");
        QTest::newRow("file 0644") << 0644 << 0700;
        QTest::newRow("folder 0755") << 0600 << 0755;
        QTest::newRow("both 0777") << 0777 << 0777;
    }

    // Loosens the modes after the key exists, then checks that one read restores them while the
    // password still opens. For the last row, file and folder go from 0777 to 0600 and 0700. The
    // folder counts because whoever can write to it can replace the file inside.
    void looseKeyModesAreTightened()
    {
        QFETCH(int, fileModes);
        QFETCH(int, folderModes);
        QVERIFY(storeSecret(QStringLiteral("pw")));
        const QString keyPath = SecretStore::keyFilePath();
        const QString folder = QFileInfo(keyPath).path();
        // chmod() sets the modes exactly, without the process umask taking bits away, so the
        // starting state is the one in the row.
        QCOMPARE(::chmod(QFile::encodeName(keyPath).constData(), mode_t(fileModes)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderModes)), 0);

        readConfig(); // reading uses the key as well
        QCOMPARE(G_LOGIN_PASSWD, QStringLiteral("pw"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &info), 0);
        // The mask drops the file type bits of st_mode and keeps the nine permission bits.
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    // A file as earlier versions wrote it, every key away from its default (passwords still plain
    // Base64, as before they were protected).
    static QByteArray earlierFile()
    {
        // The same key name can mean different things by group: passwd is a switch under [show]
        // and a Base64 password under [mail]. There is no clickdate line, which is why
        // earlierValues() expects an invalid date.
        return QByteArrayLiteral(
            "[show]\nqq=MTIzNDU2\nurl=http://k.example\ntitle=Demo "
            "V9\npasswd=1\nshenqing=1\n[main]\nenum_jianlou=1\nzi_jianlou=1\ndaili=1\nautologin=1\nlguser="
            "5byg5LiJ\nlgpasswd=c2VjcmV0\nwaitsec=3\nnotify=0\nhistorydays=30\nmintotray=0\nnoticeurl="
            "aHR0cDovL3gvaG9vaw==\nnoticebody=dD17dGl0bGV9\n[mail]\naddress=bWVAcXEuY29t\npasswd=bWFpbHB3\nsave="
            "0\nclicknum=4\n[weburl]\nloginurl=http://127.0.0.1:9/login\nallgoodsurl=http://127.0.0.1:9/list\n");
    }

    static QVariantMap earlierValues()
    {
        return {
            {QStringLiteral("ContactQq"), QStringLiteral("123456")},
            {QStringLiteral("SoftUrl"), QStringLiteral("http://k.example")},
            {QStringLiteral("SoftTitle"), QStringLiteral("Demo V9")},
            {QStringLiteral("EnumJianlou"), 1},
            {QStringLiteral("ZiJianlou"), 1},
            {QStringLiteral("ShowPasswd"), 1},
            {QStringLiteral("ShowShenqing"), 1},
            {QStringLiteral("Daili"), 1},
            {QStringLiteral("MailAddress"), QStringLiteral("me@qq.com")},
            {QStringLiteral("MailPasswd"), QStringLiteral("mailpw")},
            {QStringLiteral("MailSave"), 0},
            {QStringLiteral("MailClickNum"), 4},
            {QStringLiteral("MailClickDate"), QDate()},
            {QStringLiteral("LoginUrl"), QStringLiteral("http://127.0.0.1:9/login")},
            {QStringLiteral("AllGoodsUrl"), QStringLiteral("http://127.0.0.1:9/list")},
            {QStringLiteral("AutoLogin"), 1},
            {QStringLiteral("LoginUser"), QStringLiteral("张三")},
            {QStringLiteral("LoginPasswd"), QStringLiteral("secret")},
            {QStringLiteral("WaitSec"), 3},
            {QStringLiteral("Notify"), 0},
            {QStringLiteral("HistoryDays"), 30},
            {QStringLiteral("MinToTray"), 0},
            {QStringLiteral("NoticeUrl"), QStringLiteral("http://x/hook")},
            {QStringLiteral("NoticeBody"), QStringLiteral("t={title}")},
            // Earlier versions had no daily start, and applied for one product at a time.
            {QStringLiteral("EnumSchedule"), QString()},
            {QStringLiteral("ZiSchedule"), QString()},
            {QStringLiteral("ParallelApplies"), 1},
            {QStringLiteral("EnumScheduleDue"), QString()},
            {QStringLiteral("ZiScheduleDue"), QString()},
        };
    }

    static QVariantMap defaultValues()
    {
        return {
            {QStringLiteral("ContactQq"), QStringLiteral("800088123")},
            {QStringLiteral("SoftUrl"), QStringLiteral("http://www.korvel.cn")},
            {QStringLiteral("SoftTitle"), QStringLiteral("Korvel自动试用软件V2.8")},
            {QStringLiteral("EnumJianlou"), 0},
            {QStringLiteral("ZiJianlou"), 0},
            {QStringLiteral("ShowPasswd"), 0},
            {QStringLiteral("ShowShenqing"), 0},
            {QStringLiteral("Daili"), 0},
            {QStringLiteral("MailAddress"), QString()},
            {QStringLiteral("MailPasswd"), QString()},
            {QStringLiteral("MailSave"), 1},
            {QStringLiteral("MailClickNum"), 0},
            {QStringLiteral("MailClickDate"), QDate()},
            {QStringLiteral("LoginUrl"), QStringLiteral("http://www.tarvona.com/login")},
            {QStringLiteral("AllGoodsUrl"), QStringLiteral("http://www.tarvona.com/list")},
            {QStringLiteral("AutoLogin"), 0},
            {QStringLiteral("LoginUser"), QString()},
            {QStringLiteral("LoginPasswd"), QString()},
            {QStringLiteral("WaitSec"), 0},
            {QStringLiteral("Notify"), 1},
            {QStringLiteral("HistoryDays"), 90},
            {QStringLiteral("MinToTray"), 1},
            {QStringLiteral("NoticeUrl"), QString()},
            {QStringLiteral("NoticeBody"), QString()},
            {QStringLiteral("EnumSchedule"), QString()},
            {QStringLiteral("ZiSchedule"), QString()},
            {QStringLiteral("ParallelApplies"), 1},
            {QStringLiteral("EnumScheduleDue"), QString()},
            {QStringLiteral("ZiScheduleDue"), QString()},
        };
    }

    // Every key's value, by the key's name.
    static QVariantMap allValues(const Settings& settings)
    {
        // Needs Settings::Key to be registered with the meta-object system and its values to run
        // from 0 to KeyCount without gaps, since the loop turns each number back into a name.
        const QMetaEnum keys = QMetaEnum::fromType<Settings::Key>();
        QVariantMap values;
        for (int key = 0; key < Settings::KeyCount; ++key)
            values.insert(QLatin1String(keys.valueToKey(key)), settings.get(Settings::Key(key)));
        return values;
    }

    // A second file beside the program's own, for Settings objects built with an explicit path.
    QString ownPath() const { return m_dir->path() + QStringLiteral("/own.xdv"); }

    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void earlierFileReadsTheSame()
    {
        writeConfig(earlierFile());
        readConfig();
        QCOMPARE(allValues(Settings::instance()), earlierValues());
        QVERIFY(G_QQ_CHAT_URL.contains(QStringLiteral("uin=123456&")));
        QCOMPARE(configBytes(), earlierFile()); // reading never writes
    }

    // Nothing of the file read before is left over, and every missing key takes its default.
    void missingFileOrKeysGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A null array stands for no file at all, while an empty one would mean a file without
        // content; the test tells them apart with isNull().
        QTest::newRow("no file") << QByteArray();
        // waitsec under [other] must not be picked up, as a key counts only within its own group.
        QTest::newRow("other keys only") << QByteArray("[main]\nunknown=1\n[other]\nwaitsec=5\n");
        QTest::newRow("empty groups") << QByteArray("[show]\n[main]\n[mail]\n[weburl]\n");
    }

    void missingFileOrKeysGiveDefaults()
    {
        QFETCH(QByteArray, content);
        // Loads values that differ from the defaults, so anything the second read fails to reset
        // stays visible. This works across two Settings objects because they share the values.
        writeConfig(earlierFile());
        readConfig();
        // Created before its file is written, so read() has to look at the disk when called and
        // not rely on what was there at construction.
        Settings settings(ownPath());
        if (!content.isNull()) {
            QFile file(ownPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        settings.read();
        QCOMPARE(allValues(settings), defaultValues());
        QVERIFY(G_QQ_CHAT_URL.contains(QStringLiteral("uin=800088123&")));
        QCOMPARE(QFile::exists(ownPath()), !content.isNull()); // reading creates nothing
    }

    // What set() stores on an instance of its own reads back from a fresh read of that file, stored
    // under the key and in the form earlier versions use.
    void keysRoundTrip_data()
    {
        QTest::addColumn<Settings::Key>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QVariant>("expected");
        const auto row = [](const char* what, Settings::Key key, const char* name, const QVariant& value,
                             const char* form, const QVariant& expected) {
            QTest::newRow(what) << key << QString::fromLatin1(name) << value << QString::fromLatin1(form) << expected;
        };
        row("wait", Settings::WaitSec, "main/waitsec", 12, "plain", 12);
        row("wait as text", Settings::WaitSec, "main/waitsec", QStringLiteral("7"), "plain", 7);
        row("enum pick-up", Settings::EnumJianlou, "main/enum_jianlou", 1, "plain", 1);
        row("custom pick-up", Settings::ZiJianlou, "main/zi_jianlou", 1, "plain", 1);
        row("auto login", Settings::AutoLogin, "main/autologin", 1, "plain", 1);
        row("browser shown", Settings::ShowShenqing, "show/shenqing", 1, "plain", 1);
        row("notices off", Settings::Notify, "main/notify", 0, "plain", 0);
        row("notices any number", Settings::Notify, "main/notify", 7, "plain", 1);
        row("tray off", Settings::MinToTray, "main/mintotray", 0, "plain", 0);
        row("history days", Settings::HistoryDays, "main/historydays", 30, "plain", 30);
        row("history days below one", Settings::HistoryDays, "main/historydays", 0, "plain", 90);
        row("parallel applies", Settings::ParallelApplies, "main/parallelapplies", 5, "plain", 5);
        row("parallel applies below one", Settings::ParallelApplies, "main/parallelapplies", 0, "plain", 1);
        row("parallel applies above the most", Settings::ParallelApplies, "main/parallelapplies", 500, "plain",
            ConfigDefaults::kMaxParallelApplies);
        row("click count", Settings::MailClickNum, "mail/clicknum", 3, "plain", 3);
        row("click date", Settings::MailClickDate, "mail/clickdate", QDate(2026, 1, 2), "plain", QDate(2026, 1, 2));
        row("login page", Settings::LoginUrl, "weburl/loginurl", QStringLiteral("http://127.0.0.1:9/login"), "plain",
            QStringLiteral("http://127.0.0.1:9/login"));
        row("title", Settings::SoftTitle, "show/title", QStringLiteral("Demo V9"), "plain", QStringLiteral("Demo V9"));
        row("contact", Settings::ContactQq, "show/qq", QStringLiteral("123456"), "base64", QStringLiteral("123456"));
        row("account", Settings::LoginUser, "main/lguser", QStringLiteral("张三 bob="), "base64",
            QStringLiteral("张三 bob="));
        row("mail address", Settings::MailAddress, "mail/address", QStringLiteral("me@qq.com"), "base64",
            QStringLiteral("me@qq.com"));
        row("password", Settings::LoginPasswd, "main/lgpasswd", QStringLiteral("p\"a;ss</script>密"), "protected",
            QStringLiteral("p\"a;ss</script>密"));
        row("empty password", Settings::LoginPasswd, "main/lgpasswd", QString(), "protected", QString());
        row("mail password", Settings::MailPasswd, "mail/passwd", QStringLiteral("mailpw"), "protected",
            QStringLiteral("mailpw"));
        row("notice address", Settings::NoticeUrl, "main/noticeurl",
            QStringLiteral("https://push.example/tk-1/{title}"), "protected",
            QStringLiteral("https://push.example/tk-1/{title}"));
        row("notice body", Settings::NoticeBody, "main/noticebody", QStringLiteral("{\"t\":\"{title}\"}"), "protected",
            QStringLiteral("{\"t\":\"{title}\"}"));
        row("daily start", Settings::ZiSchedule, "schedule/zi",
            QStringLiteral("on=1;time=10:00:00;days=67;minutes=5;passes=0"), "plain",
            QStringLiteral("on=1;time=10:00:00;days=67;minutes=5;passes=0"));
    }

    void keysRoundTrip()
    {
        QFETCH(Settings::Key, key);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, form);
        QFETCH(QVariant, expected);
        ConfigDefaults::reset();
        Settings settings(ownPath());
        QVERIFY(settings.set(key, value));
        QCOMPARE(settings.get(key), expected);

        const QSettings file(ownPath(), QSettings::IniFormat);
        // Exactly one key is expected, so set() may not write defaults or other values along with
        // it.
        QCOMPARE(file.allKeys(), QStringList {name});
        const QVariant stored = file.value(name);
        if (form == QLatin1String("plain")) {
            // Compares with the expected value and not with the one passed in, so it is the fitted
            // value that must be in the file: Notify set to 7 is stored as 1.
            QCOMPARE(stored.toString(), expected.toString());
        } else if (form == QLatin1String("base64")) {
            QCOMPARE(stored.toString(), ConfigFile::encodeBase64(expected.toString()));
        } else if (expected.toString().isEmpty()) {
            // An empty secret is stored as an empty string without the marker; there is nothing to
            // protect.
            QCOMPARE(stored.toString(), QString());
        } else {
            QVERIFY(stored.toString().startsWith(QLatin1String(SecretStore::kMarker)));
            QVERIFY(!bytesOf(ownPath()).contains(expected.toString().toUtf8()));
            QVERIFY(!stored.toString().contains(ConfigFile::encodeBase64(expected.toString())));
        }
        QVERIFY(configBytes().isEmpty()); // the program's file is not this instance's

        ConfigDefaults::reset();
        // A temporary object does the read, yet the older object is asked for the value below.
        // That works because the values are shared between instances.
        Settings(ownPath()).read();
        QCOMPARE(settings.get(key), expected);
    }

    // The login panel and the feedback dialog build from these at start-up: a change is for the next
    // start and leaves the running program as it is.
    void nextStartKeysChangeOnlyTheFile_data()
    {
        QTest::addColumn<Settings::Key>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::newRow("masked password") << Settings::ShowPasswd << QStringLiteral("show/passwd") << 1;
        QTest::newRow("mail fields kept") << Settings::MailSave << QStringLiteral("mail/save") << 0;
    }

    // For these keys set() writes the file but leaves get() unchanged and sends no signal; a later
    // read() brings the value in. With the default 0 for ShowPasswd, setting 1 still reads 0 until
    // then.
    void nextStartKeysChangeOnlyTheFile()
    {
        QFETCH(Settings::Key, key);
        QFETCH(QString, name);
        QFETCH(int, value);
        ConfigDefaults::reset();
        Settings settings(ownPath());
        QSignalSpy changed(&settings, &Settings::changed);
        const QVariant before = settings.get(key);
        // Guards the row itself: if the new value equalled the current one, the checks below would
        // prove nothing.
        QVERIFY(before != value);
        QVERIFY(settings.set(key, value));
        QCOMPARE(settings.get(key), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QSettings(ownPath(), QSettings::IniFormat).value(name).toString(), QString::number(value));
        settings.read();
        QCOMPARE(settings.get(key).toInt(), value);
    }

    void changedOnceForEachChange_data()
    {
        QTest::addColumn<Settings::Key>("key");
        QTest::addColumn<QVariant>("value");
        // A second value that equals the first once converted, such as the text "5" after the
        // number 5. Setting it must not send the signal again.
        QTest::addColumn<QVariant>("sameAfterFitting");
        QTest::newRow("number") << Settings::WaitSec << QVariant(5) << QVariant(QStringLiteral("5"));
        QTest::newRow("switch") << Settings::Notify << QVariant(0) << QVariant(0);
        QTest::newRow("days") << Settings::HistoryDays << QVariant(30) << QVariant(30);
        QTest::newRow("date") << Settings::MailClickDate << QVariant(QDate(2026, 3, 4)) << QVariant(QDate(2026, 3, 4));
        QTest::newRow("text") << Settings::LoginUser << QVariant(QStringLiteral("bob"))
                              << QVariant(QStringLiteral("bob"));
        // Stored differently every time (a new nonce), still the same value.
        QTest::newRow("secret") << Settings::LoginPasswd << QVariant(QStringLiteral("pw"))
                                << QVariant(QStringLiteral("pw"));
    }

    // Change is judged on the value after fitting and not on the stored text, so setting the same
    // secret twice counts as one change although its protected form differs.
    void changedOnceForEachChange()
    {
        QFETCH(Settings::Key, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, sameAfterFitting);
        ConfigDefaults::reset();
        Settings settings(ownPath());
        QSignalSpy changed(&settings, &Settings::changed);
        QVERIFY(settings.set(key, value));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<Settings::Key>(), key);
        QVERIFY(settings.set(key, sameAfterFitting));
        QCOMPARE(changed.count(), 1);
    }

    void defaultValueSetIsNoChange()
    {
        ConfigDefaults::reset();
        Settings settings(ownPath());
        QSignalSpy changed(&settings, &Settings::changed);
        QVERIFY(settings.set(Settings::Notify, 3)); // reads as 1, the default
        QVERIFY(settings.set(Settings::HistoryDays, -5)); // reads as 90, the default
        QCOMPARE(changed.count(), 0);
        // Written all the same: the key is in the file afterwards.
        QCOMPARE(QSettings(ownPath(), QSettings::IniFormat).allKeys(),
            (QStringList {QStringLiteral("main/historydays"), QStringLiteral("main/notify")}));
    }

    void unprotectableSecretChangesNothing_data()
    {
        QTest::addColumn<Settings::Key>("key");
        QTest::newRow("password") << Settings::LoginPasswd;
        QTest::newRow("mail password") << Settings::MailPasswd;
        QTest::newRow("notice address") << Settings::NoticeUrl;
        QTest::newRow("notice body") << Settings::NoticeBody;
    }

    // The failure has to be complete: the file stays the same byte for byte, the value in memory
    // stays "old" and no signal is sent. The key is taken away after the first save so that there
    // is something to lose.
    void unprotectableSecretChangesNothing()
    {
        QFETCH(Settings::Key, key);
        Settings settings(ownPath());
        QVERIFY(settings.set(key, QStringLiteral("old")));
        const QByteArray before = bytesOf(ownPath());
        QVERIFY(QFile::remove(SecretStore::keyFilePath()));
        QVERIFY(QDir().mkpath(SecretStore::keyFilePath())); // a folder where the key should be

        QSignalSpy changed(&settings, &Settings::changed);
        QVERIFY(!settings.set(key, QStringLiteral("new")));
        QCOMPARE(bytesOf(ownPath()), before);
        QCOMPARE(settings.get(key).toString(), QStringLiteral("old"));
        QCOMPARE(changed.count(), 0);
    }

    // Start-up reads the program's file through the one instance.
    void loadReadsTheProgramFile()
    {
        writeConfig("[main]\nwaitsec=4\n[show]\ntitle=Loaded\n");
        ConfigDefaults::reset();
        Settings::load();
        QCOMPARE(G_WAIT_SEC, 4);
        QCOMPARE(Settings::instance().get(Settings::SoftTitle).toString(), QStringLiteral("Loaded"));
        QCOMPARE(Settings::instance().filePath(), configPath());
        QVERIFY(G_CONFIG);
    }

    // With the kit there, start-up goes through its loadConfig(): the reader is made under the kit
    // and published; a second start replaces it, and the reader goes with the kit.
    void kitStartsTheReader()
    {
        writeConfig("[main]\nwaitsec=7\n");
        ConfigDefaults::reset();
        auto* kit = new CommonKor;
        Settings::load();
        QVERIFY(G_CONFIG);
        QCOMPARE(G_CONFIG->parent(), kit);
        QCOMPARE(G_WAIT_SEC, 7);

        const QPointer<ConfigTarv> first = G_CONFIG;
        // Of another size: the settings class takes a file of the same name, size and second as read.
        writeConfig("[main]\nwaitsec=12\n");
        kit->loadConfig();
        QVERIFY(!first);
        QCOMPARE(G_CONFIG->parent(), kit);
        QCOMPARE(G_WAIT_SEC, 12);
        delete kit;
        QVERIFY(!G_CONFIG);
    }

    // Equal secrets give different protected texts, so two stored values cannot be compared to
    // find out whether the passwords match; they have to be unprotected first. Both must still
    // open to the same text.
    void sameSecretEncryptsDifferently()
    {
        const QString a = SecretStore::protect(QStringLiteral("same"));
        const QString b = SecretStore::protect(QStringLiteral("same"));
        QVERIFY(a != b);
        QCOMPARE(SecretStore::unprotect(a), QStringLiteral("same"));
        QCOMPARE(SecretStore::unprotect(b), QStringLiteral("same"));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
