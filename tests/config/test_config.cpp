#include "config/ConfigFile.h"
#include "config/ConfigTarv.h"
#include "config/ConfigValues.h"
#include "config/SecretStore.h"
#include "kit/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;

    QString configPath() const { return m_dir->path() + QStringLiteral("/tarvon.xdv"); }

    void writeConfig(const QByteArray& content)
    {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QByteArray configBytes() const
    {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void readConfig()
    {
        ConfigTarv config;
        config.read();
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        AppPaths::setAppFolderForTests(m_dir->path());
        SecretStore::setKeyFolderForTests(m_dir->path() + QStringLiteral("/keys"));
        writeConfig(QByteArray());
    }

    void cleanup()
    {
        delete m_dir;
    }

    void emptyFileGivesDefaults()
    {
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
        QVERIFY(G_QQ_CHAT_URL.contains(QStringLiteral("uin=") + G_CONTACT_QQ + QStringLiteral("&site=qq")));
        QVERIFY(!G_QQ_CHAT_URL.contains(QStringLiteral("%1")));
    }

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
        QTest::newRow("legacy password") << QByteArray("[main]\nlgpasswd=c2VjcmV0\n") << "passwd" << "secret";
        QTest::newRow("login url") << QByteArray("[weburl]\nloginurl=http://127.0.0.1:9/login\n") << "loginurl"
                                   << "http://127.0.0.1:9/login";
        QTest::newRow("broken protected password") << QByteArray("[main]\nlgpasswd=enc1:AAAA\n") << "passwd" << "";
        QTest::newRow("binary junk") << QByteArray("\x00\xff[main\nwaitsec\x01=7\n", 17) << "waitsec" << "0";
    }

    void valuesAreRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        writeConfig(content);
        readConfig();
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
        QVERIFY(G_QQ_CHAT_URL.contains(QStringLiteral("uin=123456&")));
    }

    void writersRoundTrip()
    {
        ConfigFile::writeBase64(QStringLiteral("main/lguser"), QStringLiteral("用户 one"));
        ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), QStringLiteral("p\"a;ss</script>密"));
        ConfigFile::writeSecret(QStringLiteral("mail/passwd"), QStringLiteral("mailpw"));
        ConfigFile::writeInt(QStringLiteral("main/waitsec"), 12);
        ConfigFile::writeDate(QStringLiteral("mail/clickdate"), QDate(2026, 1, 2));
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
        ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), password);
        const QByteArray stored = configBytes();
        QVERIFY(stored.contains("lgpasswd=\"enc1:") || stored.contains("lgpasswd=enc1:"));
        QVERIFY(!stored.contains(password.toUtf8()));
        QVERIFY(!stored.contains(password.toUtf8().toBase64()));
    }

    void keyFileIsPrivate()
    {
        ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), QStringLiteral("x"));
        const QFile::Permissions permissions = QFile::permissions(SecretStore::keyFilePath());
        QCOMPARE(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(permissions & QFile::ReadOwner);
        // Written whole through a temporary file that replaced nothing else: only the key remains.
        const QFileInfo key(SecretStore::keyFilePath());
        QCOMPARE(key.size(), qint64(32));
        QCOMPARE(QDir(key.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList {QStringLiteral("secret.key")});
        QCOMPARE(QFile::permissions(key.absolutePath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    void protectedValueWithoutItsKeyReadsEmpty()
    {
        ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), QStringLiteral("gone"));
        QVERIFY(QFile::remove(SecretStore::keyFilePath()));
        readConfig();
        QVERIFY(G_LOGIN_PASSWD.isEmpty());
    }

    void protectedValueWithAnotherKeyReadsEmpty()
    {
        ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), QStringLiteral("gone"));
        QFile key(SecretStore::keyFilePath());
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write(QByteArray(32, 'k'));
        key.close();
        readConfig();
        QVERIFY(G_LOGIN_PASSWD.isEmpty());
    }

    void unreadableKeyFileGivesEmptyNotCrash()
    {
        QDir().mkpath(SecretStore::keyFilePath()); // a folder where the key file should be
        QVERIFY(SecretStore::protect(QStringLiteral("x")).isEmpty());
        QVERIFY(SecretStore::unprotect(QStringLiteral("enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==")).isEmpty());
    }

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
        QTest::newRow("dangling link") << "link";
        QTest::newRow("unreadable") << "unreadable";
    }

    void unusableKeyLeavesStoredPassword()
    {
        QFETCH(QString, damage);
        if (damage == QLatin1String("unreadable") && ::geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), QStringLiteral("old password")));
        const QString before = storedPassword();
        QVERIFY(before.startsWith(QLatin1String(SecretStore::kMarker)));

        const QString keyPath = SecretStore::keyFilePath();
        QVERIFY(QFile::remove(keyPath));
        QFile key(keyPath);
        if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(keyPath));
        } else if (damage == QLatin1String("link")) {
            QVERIFY(QFile::link(keyPath + QStringLiteral(".gone"), keyPath));
        } else {
            QVERIFY(key.open(QIODevice::WriteOnly));
            key.write(damage == QLatin1String("short") ? QByteArray(16, 'k')
                    : damage == QLatin1String("long")  ? QByteArray(64, 'k')
                    : damage == QLatin1String("empty") ? QByteArray()
                                                       : QByteArray(32, 'k'));
            key.close();
            if (damage == QLatin1String("unreadable"))
                QVERIFY(key.setPermissions(QFileDevice::WriteOwner));
        }

        QVERIFY(!ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), QStringLiteral("new password")));
        QCOMPARE(storedPassword(), before);
        QVERIFY(ConfigFile::secretNotSavedText().contains(keyPath));
        // The field showed empty (the value cannot be read now): saving it keeps the stored value.
        readConfig();
        QVERIFY(G_LOGIN_PASSWD.isEmpty());
        QVERIFY(ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), G_LOGIN_PASSWD));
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

    void looseKeyModesAreTightened()
    {
        QFETCH(int, fileModes);
        QFETCH(int, folderModes);
        QVERIFY(ConfigFile::writeSecret(QStringLiteral("main/lgpasswd"), QStringLiteral("pw")));
        const QString keyPath = SecretStore::keyFilePath();
        const QString folder = QFileInfo(keyPath).path();
        QCOMPARE(::chmod(QFile::encodeName(keyPath).constData(), mode_t(fileModes)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderModes)), 0);

        readConfig(); // reading uses the key as well
        QCOMPARE(G_LOGIN_PASSWD, QStringLiteral("pw"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    void sameSecretEncryptsDifferently()
    {
        const QString a = SecretStore::protect(QStringLiteral("same"));
        const QString b = SecretStore::protect(QStringLiteral("same"));
        QVERIFY(a != b);
        QCOMPARE(SecretStore::unprotect(a), QStringLiteral("same"));
        QCOMPARE(SecretStore::unprotect(b), QStringLiteral("same"));
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
