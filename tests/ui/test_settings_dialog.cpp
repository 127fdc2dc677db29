#include "config/ConfigFile.h"
#include "grab/DailyScheduleEdit.h"
#include "run/PhoneNoticeSender.h"
#include "support/NoticeServer.h"
#include "ui/CSoftSetDlg.h"
#include "ui/DailyScheduleSettings.h"
#include "ui/PhoneNoticeSettings.h"
#include "ui/UiTestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> m_env;

private slots:
    // Tests rely on a new environment each time: closingWithoutOkWritesNothing() expects an empty
    // configuration and an autologin value of 0 without setting either.
    void init() { m_env = std::make_unique<UiTestEnv>(); }
    void cleanup() { m_env.reset(); }

    void showsTheCurrentValues_data()
    {
        QTest::addColumn<int>("waitSec");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7, both on") << 7 << 1 << QStringLiteral("7");
        QTest::newRow("30, both off") << 30 << 0 << QStringLiteral("30");
        // The list ends at 30, so 45 has no entry to select and the box shows 0. The same goes for
        // -3 in the next row.
        QTest::newRow("45 is out of range") << 45 << 1 << QStringLiteral("0");
        QTest::newRow("negative") << -3 << 1 << QStringLiteral("0");
        // A box is ticked for the value 1 exactly; 2 is not zero, yet it counts as off.
        QTest::newRow("flag value 2 leaves boxes unticked") << 0 << 2 << QStringLiteral("0");
    }

    void showsTheCurrentValues()
    {
        QFETCH(int, waitSec);
        QFETCH(int, flags);
        QFETCH(QString, shown);
        G_WAIT_SEC = waitSec;
        G_AUTO_LOGIN = flags;
        G_SHOW_SHENQING = flags;
        G_LOGIN_USER = QStringLiteral("bob");
        G_LOGIN_PASSWD = QStringLiteral("secret");
        CSoftSetDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("功能设置"));
        QCOMPARE(dialog.intervalBox()->count(), 31);
        QCOMPARE(dialog.intervalBox()->itemText(0), QStringLiteral("0"));
        QCOMPARE(dialog.intervalBox()->itemText(30), QStringLiteral("30"));
        QCOMPARE(dialog.intervalBox()->currentText(), shown);
        QCOMPARE(dialog.accountEdit()->text(), QStringLiteral("bob"));
        QCOMPARE(dialog.passwordEdit()->text(), QStringLiteral("secret"));
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.saveCheck()->isChecked(), flags == 1);
        QCOMPARE(dialog.showCheck()->isChecked(), flags == 1);
        QCOMPARE(dialog.saveCheck()->text(), QStringLiteral("保存信息"));
        QCOMPARE(dialog.showCheck()->text(), QStringLiteral("显示申请画面"));
        QCOMPARE(dialog.okButton()->size(), QSize(75, 25));
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(255, 255, 255));
        QStringList groups;
        for (QGroupBox* box : dialog.findChildren<QGroupBox*>())
            groups << box->title();
        QCOMPARE(groups,
            (QStringList {QStringLiteral("申请间隔秒数"), QStringLiteral("保存Tarvona登录设置"),
                QStringLiteral("提醒与申请记录"), QStringLiteral("每日定时抢购（网站时间）")}));
    }

    void okWritesEveryKeyAndValue_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("show");
        // The two boxes have opposite values in each row, so mixing up their keys would show. The
        // second row also proves that the account is written whatever the save box says.
        QTest::newRow("save on, show off") << true << false;
        QTest::newRow("save off, show on: account still saved") << false << true;
    }

    void okWritesEveryKeyAndValue()
    {
        QFETCH(bool, save);
        QFETCH(bool, show);
        G_WAIT_SEC = 45;
        CSoftSetDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.intervalBox()->setCurrentIndex(12);
        QCOMPARE(dialog.parallelBox()->value(), 1);
        dialog.parallelBox()->setValue(5);
        dialog.accountEdit()->setText(QStringLiteral("  张三 bob\t"));
        dialog.passwordEdit()->setText(QStringLiteral(" p@ss "));
        dialog.saveCheck()->setChecked(save);
        dialog.showCheck()->setChecked(show);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());

        QCOMPARE(G_WAIT_SEC, 12);
        QCOMPARE(G_PARALLEL_APPLIES, 5);
        QCOMPARE(G_AUTO_LOGIN, save ? 1 : 0);
        QCOMPARE(G_SHOW_SHENQING, show ? 1 : 0);
        QCOMPARE(G_LOGIN_USER, QStringLiteral("张三 bob"));
        QCOMPARE(G_LOGIN_PASSWD, QStringLiteral("p@ss"));

        const QMap<QString, QString> entries = m_env->configEntries();
        QCOMPARE(entries.keys(),
            (QStringList {QStringLiteral("main/autologin"), QStringLiteral("main/historydays"),
                QStringLiteral("main/lgpasswd"), QStringLiteral("main/lguser"), QStringLiteral("main/mintotray"),
                QStringLiteral("main/noticebody"), QStringLiteral("main/noticeurl"), QStringLiteral("main/notify"),
                QStringLiteral("main/parallelapplies"), QStringLiteral("main/waitsec"), QStringLiteral("show/shenqing")}));
        QCOMPARE(entries.value(QStringLiteral("main/parallelapplies")), QStringLiteral("5"));
        QCOMPARE(entries.value(QStringLiteral("main/mintotray")), QStringLiteral("1"));
        QCOMPARE(entries.value(QStringLiteral("main/notify")), QStringLiteral("1"));
        QCOMPARE(entries.value(QStringLiteral("main/historydays")), QStringLiteral("90"));
        QCOMPARE(entries.value(QStringLiteral("main/noticeurl")), QString());
        QCOMPARE(entries.value(QStringLiteral("main/noticebody")), QString());
        QCOMPARE(entries.value(QStringLiteral("main/waitsec")), QStringLiteral("12"));
        QCOMPARE(entries.value(QStringLiteral("main/autologin")), save ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(entries.value(QStringLiteral("show/shenqing")), show ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(entries.value(QStringLiteral("main/lguser")), ConfigFile::encodeBase64(QStringLiteral("张三 bob")));
        const QString stored = entries.value(QStringLiteral("main/lgpasswd"));
        QVERIFY(stored.startsWith(QLatin1String(SecretStore::kMarker)));
        QVERIFY(!stored.contains(ConfigFile::encodeBase64(QStringLiteral("p@ss"))));
        QCOMPARE(SecretStore::unprotect(stored), QStringLiteral("p@ss"));

        // What was written reads back as the same values at the next start.
        ConfigDefaults::reset();
        Settings::instance().read();
        QCOMPARE(G_WAIT_SEC, 12);
        QCOMPARE(G_LOGIN_USER, QStringLiteral("张三 bob"));
        QCOMPARE(G_LOGIN_PASSWD, QStringLiteral("p@ss"));
        QCOMPARE(G_AUTO_LOGIN, save ? 1 : 0);
    }

    // Each tab's daily start as stored is shown; OK writes the one changed, the other stays as it
    // was written.
    void dailySchedulesShownAndWritten()
    {
        const QString enumText = QStringLiteral("on=1;time=10:00:00;days=135;minutes=0;passes=3;collect=1");
        Settings::instance().set(Settings::EnumSchedule, enumText);
        CSoftSetDlg dialog;
        DailyScheduleSettings* schedules = dialog.schedules();
        DailyScheduleEdit* enumEdit = schedules->scheduleEdit(DailyScheduleSettings::EnumTab);
        DailyScheduleEdit* ziEdit = schedules->scheduleEdit(DailyScheduleSettings::ZiTab);
        QVERIFY(schedules->dailyCheckBox(DailyScheduleSettings::EnumTab)->isChecked());
        QCOMPARE(schedules->timeEdit(DailyScheduleSettings::EnumTab)->text(), QStringLiteral("10:00:00"));
        QVERIFY(enumEdit->dayButton(Qt::Monday)->isChecked());
        QVERIFY(!enumEdit->dayButton(Qt::Tuesday)->isChecked());
        QCOMPARE(enumEdit->passesSpinBox()->value(), 3);
        QVERIFY(enumEdit->collectCheckBox()->isChecked());
        QVERIFY(!enumEdit->collectCheckBox()->isHidden());
        QVERIFY(!schedules->dailyCheckBox(DailyScheduleSettings::ZiTab)->isChecked());
        QVERIFY(!ziEdit->isEnabled());
        QVERIFY(ziEdit->collectCheckBox()->isHidden());

        schedules->dailyCheckBox(DailyScheduleSettings::ZiTab)->setChecked(true);
        QVERIFY(ziEdit->isEnabled());
        schedules->timeEdit(DailyScheduleSettings::ZiTab)->setText(QStringLiteral("9:30"));
        ziEdit->dayButton(Qt::Sunday)->setChecked(false);
        ziEdit->minutesSpinBox()->setValue(30);
        dialog.slotSureClick();
        const QMap<QString, QString> entries = m_env->configEntries();
        QCOMPARE(entries.value(QStringLiteral("schedule/zi")),
            QStringLiteral("on=1;time=09:30:00;days=123456;minutes=30;passes=0"));
        QCOMPARE(entries.value(QStringLiteral("schedule/enum")), enumText);
        QVERIFY(m_env->messageTexts().isEmpty());
    }

    // A daily start switched on with a time that cannot be read is said, the dialog stays open and
    // nothing is written.
    void unreadableScheduleTimeWritesNothing()
    {
        G_WAIT_SEC = 3;
        CSoftSetDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.intervalBox()->setCurrentIndex(9);
        dialog.schedules()->dailyCheckBox(DailyScheduleSettings::EnumTab)->setChecked(true);
        dialog.schedules()->timeEdit(DailyScheduleSettings::EnumTab)->setText(QStringLiteral("25:61"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QVERIFY(m_env->configEntries().isEmpty());
        QCOMPARE(G_WAIT_SEC, 3);
        const QStringList texts = m_env->messageTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(QStringLiteral("枚举抢购的每日定时时间不对：")), qPrintable(texts.first()));
    }

    void closingWithoutOkWritesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close command") << false;
        QTest::newRow("escape") << true;
    }

    void closingWithoutOkWritesNothing()
    {
        QFETCH(bool, escape);
        G_WAIT_SEC = 3;
        G_LOGIN_USER = QStringLiteral("bob");
        CSoftSetDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.intervalBox()->setCurrentIndex(20);
        dialog.accountEdit()->setText(QStringLiteral("eve"));
        // Changed from its start value of 0, so the autologin check at the end would notice an
        // edit that leaks out before OK.
        dialog.saveCheck()->setChecked(true);
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        // Even settings that were not edited must be absent: closing writes no key at all.
        QVERIFY(m_env->configEntries().isEmpty());
        QCOMPARE(G_WAIT_SEC, 3);
        QCOMPARE(G_LOGIN_USER, QStringLiteral("bob"));
        QCOMPARE(G_AUTO_LOGIN, 0);
    }

    // With a damaged key the stored password stays as it was; a typed one that cannot be
    // protected is reported, the other settings are still saved.
    void damagedKeyKeepsStoredPassword_data()
    {
        // The rows differ in what is typed and thus in what the message must name; an empty
        // password field calls for no message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("noticeUrl");
        QTest::addColumn<QString>("reported"); // what the message names; empty: no message
        QTest::newRow("new password typed") << QStringLiteral("new pass") << QString() << QStringLiteral("密码");
        QTest::newRow("field left empty") << QString() << QString() << QString();
        QTest::newRow("password and notice address typed")
            << QStringLiteral("new pass") << QStringLiteral("https://push.example/tk-1/{title}")
            << QStringLiteral("密码、手机提醒网址");
    }

    void damagedKeyKeepsStoredPassword()
    {
        QFETCH(QString, typed);
        QFETCH(QString, noticeUrl);
        QFETCH(QString, reported);
        // Stored while the key is still good, so that there is a protected value which the dialog
        // could lose.
        QVERIFY(Settings::instance().set(Settings::LoginPasswd, QStringLiteral("old pass")));
        // The stored form is kept, not the password, since with the damaged key it can be compared
        // but no longer unprotected.
        const QString before = m_env->configEntries().value(QStringLiteral("main/lgpasswd"));
        QFile key(SecretStore::keyFilePath());
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Seven bytes take the place of the key. The file is closed before the settings are read
        // again, so the new content is on disk by then.
        key.write(QByteArray(7, 'x'));
        key.close();
        Settings::instance().read();

        CSoftSetDlg dialog;
        // The password cannot be recovered, so the field starts empty. An empty field therefore
        // does not mean that the user wants the password removed.
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        dialog.accountEdit()->setText(QStringLiteral("carol"));
        dialog.passwordEdit()->setText(typed);
        dialog.phoneNotice()->urlEdit()->setText(noticeUrl);
        dialog.slotSureClick();
        // Holds in all three rows: neither an empty field nor a new password that cannot be
        // protected may replace the old value.
        QCOMPARE(m_env->configEntries().value(QStringLiteral("main/lgpasswd")), before);
        QCOMPARE(m_env->configEntries().value(QStringLiteral("main/lguser")), ConfigFile::encodeBase64("carol"));
        // An address that cannot be protected is not stored in the clear either.
        QVERIFY(m_env->configEntries().value(QStringLiteral("main/noticeurl")).isEmpty());
        const QStringList texts = m_env->messageTexts();
        // Two failed values share one message; the third row names both in it, joined by "、".
        QCOMPARE(texts.size(), reported.isEmpty() ? 0 : 1);
        // arg() fills both places marked %1, so the names appear twice in the expected sentence.
        if (!reported.isEmpty())
            QVERIFY(texts.first().contains(QStringLiteral("%1无法加密保存，原来保存的%1没有改动。").arg(reported)));
    }

    void plainStoredPasswordIsShownAndSavedProtected()
    {
        // Base64 without the marker is an accepted form for reading. Pressing OK without any edit
        // is enough to turn it into the protected form.
        m_env->writeConfig("[main]\nlgpasswd=" + QByteArray("old pass").toBase64() + "\n");
        Settings::instance().read();
        CSoftSetDlg dialog;
        QCOMPARE(dialog.passwordEdit()->text(), QStringLiteral("old pass"));
        dialog.slotSureClick();
        const QString stored = m_env->configEntries().value(QStringLiteral("main/lgpasswd"));
        QVERIFY(stored.startsWith(QLatin1String(SecretStore::kMarker)));
        QCOMPARE(SecretStore::unprotect(stored), QStringLiteral("old pass"));
    }

    // Notices switched off and the history's days are written as two keys of their own; the keys
    // already in the file stay.
    void noticeSwitchAndHistoryDays()
    {
        // enum_jianlou and loginurl have no control in this dialog; they are there to show that
        // saving changes single keys and does not rewrite the file from scratch.
        m_env->writeConfig("[main]\nnotify=1\nhistorydays=abc\nenum_jianlou=1\n[weburl]\nloginurl=http://x/login\n");
        Settings::instance().read();
        QCOMPARE(G_NOTIFY, 1);
        QCOMPARE(G_HISTORY_DAYS, 90); // not a number: the default
        CSoftSetDlg dialog;
        QVERIFY(dialog.notifyCheck()->isChecked());
        QCOMPARE(dialog.notifyCheck()->text(), QStringLiteral("抢到商品或抢购停止时桌面提醒"));
        QCOMPARE(dialog.historyDaysBox()->value(), 90);
        dialog.notifyCheck()->setChecked(false);
        dialog.historyDaysBox()->setValue(30);
        dialog.slotSureClick();
        QCOMPARE(G_NOTIFY, 0);
        QCOMPARE(G_HISTORY_DAYS, 30);
        const QMap<QString, QString> entries = m_env->configEntries();
        QCOMPARE(entries.value(QStringLiteral("main/notify")), QStringLiteral("0"));
        QCOMPARE(entries.value(QStringLiteral("main/historydays")), QStringLiteral("30"));
        QCOMPARE(entries.value(QStringLiteral("main/enum_jianlou")), QStringLiteral("1"));
        QCOMPARE(entries.value(QStringLiteral("weburl/loginurl")), QStringLiteral("http://x/login"));

        // As at a new start: the globals go back to their defaults, so 0 and 30 have to come from
        // the file and not from the OK click above.
        ConfigDefaults::reset();
        Settings::instance().read();
        QCOMPARE(G_NOTIFY, 0);
        QCOMPARE(G_HISTORY_DAYS, 30);
        CSoftSetDlg again;
        QVERIFY(!again.notifyCheck()->isChecked());
        QCOMPARE(again.historyDaysBox()->value(), 30);
    }

    // The box shows the user's autostart entry as the desktop reads it; OK writes or removes only a
    // change, and a failure is said.
    void startWithTheDesktop_data()
    {
        // "shown" is the box when the dialog opens, "tick" what the user leaves it at, and
        // "afterwards" the state after OK. They part in the blocked row: unticked, then ticked,
        // and still off at the end.
        QTest::addColumn<QByteArray>("before"); // the entry found; null: none
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("folderBlocked"); // a file where the autostart folder belongs
        QTest::addColumn<bool>("afterwards");
        const QByteArray ours("[Desktop Entry]\nType=Application\nExec=\"/opt/korvel/korvel\" --tray\n");
        QTest::newRow("none, ticked") << QByteArray() << false << true << false << true;
        QTest::newRow("present, unticked") << ours << true << false << false << false;
        QTest::newRow("present, left ticked") << ours << true << true << false << true;
        // The blanks around "=" are part of the case: the key has to be recognised with them.
        // Ticking must then bring a hidden entry back.
        QTest::newRow("hidden by the desktop, ticked")
            << QByteArray("[Desktop Entry]\nExec=korvel --tray\nHidden = true\n") << false << true << false << true;
        QTest::newRow("switched off in GNOME")
            << QByteArray("[Desktop Entry]\nExec=korvel\nX-GNOME-Autostart-enabled=false\n") << false << false << false
            << false;
        // Only the [Desktop Entry] group decides, so this entry counts as switched on.
        QTest::newRow("Hidden of another group counts not")
            << QByteArray("[Desktop Entry]\nExec=korvel\n[Desktop Action x]\nHidden=true\n") << true << true << false
            << true;
        QTest::newRow("folder cannot be made") << QByteArray() << false << true << true << false;
    }

    void startWithTheDesktop()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, shown);
        QFETCH(bool, tick);
        QFETCH(bool, folderBlocked);
        QFETCH(bool, afterwards);
        const QString entryPath = m_env->autostartEntryPath();
        const QString folder = QFileInfo(entryPath).path();
        // Makes the parent of the autostart folder, which both the blocking file and the folder
        // itself need.
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        if (folderBlocked) {
            // Opening for writing creates a plain file under the folder's name, so the folder
            // cannot be created there later.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // A null array means no entry at all, which is a different case from an existing file. The
        // file object closes at the end of the block, so its content is written before the dialog
        // looks.
        if (!before.isNull()) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(entryPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }

        CSoftSetDlg dialog;
        QCOMPARE(dialog.sessionStartCheck()->text(), QStringLiteral("开机自动启动"));
        QCOMPARE(dialog.sessionStartCheck()->isChecked(), shown);
        dialog.sessionStartCheck()->setChecked(tick);
        dialog.slotSureClick();

        QCOMPARE(Settings::startsWithSession(), afterwards);
        QFile file(entryPath);
        // Three outcomes are told apart: an unchanged choice keeps the file byte for byte, a newly
        // ticked box writes an entry, and an unticked one removes it. The GNOME row takes the
        // first branch: unticked before and after, its file remains. The blocked row matches none
        // of them and is judged by its message.
        if (tick == shown && !before.isNull()) {
            QVERIFY(file.open(QIODevice::ReadOnly)); // unchanged: a hand-made entry stays as it is
            QCOMPARE(file.readAll(), before);
        } else if (afterwards) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY(text.startsWith(QLatin1String("[Desktop Entry]\n")));
            const QString exec = QStringLiteral("\nExec=\"%1\" --tray\n").arg(QCoreApplication::applicationFilePath());
            QVERIFY2(text.contains(exec), qPrintable(text));
            // For the row with a hidden entry: the old line must be gone, as it would keep the
            // entry switched off.
            QVERIFY(!text.contains(QLatin1String("Hidden")));
        } else if (!folderBlocked) {
            QVERIFY(!file.exists());
        }
        const QStringList messages = m_env->messageTexts();
        if (folderBlocked) {
            QCOMPARE(messages.size(), 1);
            QVERIFY(messages.first().contains(QStringLiteral("开机自动启动未能设置")));
        } else {
            QVERIFY(messages.isEmpty());
        }

        // A new dialog shows the real state and not the last click; after the blocked attempt the
        // box is unticked again.
        CSoftSetDlg again;
        QCOMPARE(again.sessionStartCheck()->isChecked(), afterwards);
    }

    // Exec follows the desktop-entry rules for a program whose path holds what the launcher would
    // split or expand (an AppImage names its image); with a % in it, env starts the program.
    void autostartEntryQuotesTheProgram()
    {
        QTemporaryDir dir;
        const QString program = dir.path() + QStringLiteral("/my $HOME %u \"q\" `x` \\b/korvel.AppImage");
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        QFile image(program);
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.close();
        QVERIFY(image.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("APPIMAGE", QFile::encodeName(program));
        const bool written = Settings::setStartsWithSession(true);
        qunsetenv("APPIMAGE");
        QVERIFY(written);
        QFile file(m_env->autostartEntryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString expected = QStringLiteral(
            "\nExec=env \"%1/my \\\\$HOME %%u \\\\\"q\\\\\" \\\\`x\\\\` \\\\\\\\b/korvel.AppImage\" --tray\n")
                                     .arg(dir.path());
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(Settings::setStartsWithSession(false));
        QVERIFY(!file.exists());
        QVERIFY(!Settings::startsWithSession());
    }

    // The notice address may carry a private token: it is stored protected like the password and
    // reads back at the next start; so does the body.
    void phoneNoticeIsStoredProtected()
    {
        const QString url = QStringLiteral("https://push.example/tk-5150c0ffee/{title}?s={state}");
        const QString body = QStringLiteral("{\"token\":\"tk-5150c0ffee\",\"t\":\"{title}\"}");
        CSoftSetDlg dialog;
        QVERIFY(dialog.phoneNotice()->urlEdit()->text().isEmpty());
        // The blanks around the address are to be dropped on saving; the comparison with the plain
        // address below depends on it.
        dialog.phoneNotice()->urlEdit()->setText(QStringLiteral("  ") + url + QStringLiteral(" "));
        dialog.phoneNotice()->bodyEdit()->setText(body);
        dialog.slotSureClick();
        QCOMPARE(G_NOTICE_URL, url);
        QCOMPARE(G_NOTICE_BODY, body);
        QVERIFY(m_env->messageTexts().isEmpty());

        QFile file(m_env->configPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw bytes are searched instead of single keys, so the token would be found wherever
        // in the file it ended up.
        const QByteArray stored = file.readAll();
        QVERIFY(!stored.contains("tk-5150c0ffee"));
        QVERIFY(!stored.contains("push.example"));
        // Encoding alone would get past the two searches above, so the Base64 form of the address
        // must be missing as well.
        QVERIFY(!stored.contains(ConfigFile::encodeBase64(url).toLatin1()));
        for (const char* key : {"main/noticeurl", "main/noticebody"})
            QVERIFY(m_env->configEntries().value(QLatin1String(key)).startsWith(QLatin1String(SecretStore::kMarker)));

        ConfigDefaults::reset();
        Settings::instance().read();
        QCOMPARE(G_NOTICE_URL, url);
        QCOMPARE(G_NOTICE_BODY, body);
        CSoftSetDlg again;
        QCOMPARE(again.phoneNotice()->urlEdit()->text(), url);
        QCOMPARE(again.phoneNotice()->bodyEdit()->text(), body);

        // Emptied, the address is gone from the file and from memory.
        again.phoneNotice()->urlEdit()->clear();
        // With a working key, an emptied address is a real deletion, unlike the empty password
        // field in damagedKeyKeepsStoredPassword().
        again.slotSureClick();
        QVERIFY(G_NOTICE_URL.isEmpty());
        QVERIFY(m_env->configEntries().value(QStringLiteral("main/noticeurl")).isEmpty());
    }

    void plainHttpIsWarnedAbout()
    {
        // The scheme is in capitals because the warning must not depend on letter case.
        G_NOTICE_URL = QStringLiteral("HTTP://push.example/{title}");
        CSoftSetDlg dialog;
        // isVisible() is false for a child of a hidden dialog, so the warning can be judged only
        // after the dialog is shown.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        PhoneNoticeSettings* notice = dialog.phoneNotice();
        QVERIFY(notice->plainHttpWarning()->isVisible());
        QVERIFY(notice->plainHttpWarning()->text().contains(QStringLiteral("建议改用 https://")));
        // Measured while the warning is visible, to compare with the position once it is hidden.
        const QPoint testRow = notice->testButton()->mapTo(&dialog, QPoint());
        // The warning follows the text directly; no event has to be processed between the edit and
        // the check.
        notice->urlEdit()->setText(QStringLiteral("https://push.example/{title}"));
        QVERIFY(!notice->plainHttpWarning()->isVisible());
        // Laid out again: the rest stays where it was.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The hidden warning has to keep its space in the layout. If it gave the space up, the
        // button would move while the user is typing.
        QCOMPARE(notice->testButton()->mapTo(&dialog, QPoint()), testRow);
        notice->urlEdit()->setText(QStringLiteral("http://push.example/{title}"));
        QVERIFY(notice->plainHttpWarning()->isVisible());
        // The dialog still shows all of itself with the warning.
        QVERIFY(dialog.width() >= dialog.minimumSizeHint().width());
        QVERIFY(dialog.height() >= dialog.minimumSizeHint().height());
    }

    // The test button sends what is typed, before OK, and says how it went.
    void testButtonSendsOneNotice_data()
    {
        // "server" and "closed port" are keywords that the test turns into real addresses, because
        // the ports are known only at run time. Other text is typed as it stands.
        QTest::addColumn<QString>("where"); // "server", "closed port" or an address as typed
        QTest::addColumn<NoticeServer::Answer>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shown");
        QTest::newRow("answered") << "server" << NoticeServer::Answer::Ok << 1 << "测试提醒已发送（网站回答 200）。";
        QTest::newRow("500") << "server" << NoticeServer::Answer::ServerError << 1
                             << "测试提醒没有送到：网站回答错误 500";
        // The 200 in this text is the time limit set in the test for this row, so the two must be
        // changed together.
        QTest::newRow("no answer") << "server" << NoticeServer::Answer::Never << 1
                                   << "测试提醒没有送到：200 毫秒内没有应答";
        // The answer does not matter here: the request goes to a port where nobody listens, so the
        // local server must count 0.
        QTest::newRow("refused") << "closed port" << NoticeServer::Answer::Ok << 0 << "测试提醒没有送到：连接被拒绝";
        QTest::newRow("empty") << "" << NoticeServer::Answer::Ok << 0 << "请先填写手机提醒网址。";
    }

    void testButtonSendsOneNotice()
    {
        QFETCH(QString, where);
        QFETCH(NoticeServer::Answer, answer);
        QFETCH(int, requests);
        QFETCH(QString, shown);
        NoticeServer server;
        QVERIFY(server.isListening());
        server.setAnswer(answer);
        QString url = where;
        if (where == QLatin1String("server"))
            url = server.base() + QStringLiteral("/push/tk-77?t={title}&s={state}&tab={tab}&l={link}");
        else if (where == QLatin1String("closed port"))
            url = QStringLiteral("http://127.0.0.1:%1/push?t={title}").arg(NoticeServer::closedPort());
        // A list address with an open %1 is put in place so that the check on "l" means something:
        // if the notice fell back to it, the link would not be empty.
        G_ALL_GOODS_URL = QStringLiteral("http://127.0.0.1:1/cat/%1");
        CSoftSetDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        PhoneNoticeSettings* notice = dialog.phoneNotice();
        QCOMPARE(notice->testButton()->text(), QStringLiteral("发送测试提醒"));
        // Cuts the wait short for the row without an answer. It has to be set before the click
        // that starts the sending.
        if (answer == NoticeServer::Answer::Never)
            notice->sender()->setTimeLimit(200);
        notice->urlEdit()->setText(url);
        QTest::mouseClick(notice->testButton(), Qt::LeftButton);
        // The button being enabled again is taken as the end of the sending. The result text is
        // polled separately, so the test does not depend on which of the two is updated first.
        QTRY_VERIFY_WITH_TIMEOUT(notice->testButton()->isEnabled(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(notice->testResult()->text(), shown, 20000);
        QCOMPARE(server.requests().size(), requests);
        // The content is checked only where a request arrived; in the rows with 0 requests first()
        // would have nothing to return.
        if (requests) {
            // The server receives the filled-in values: {state} became "测试" and {title} the test
            // title, both decoded from the query.
            QCOMPARE(server.requests().first().queryValue(QStringLiteral("s")), QStringLiteral("测试"));
            QCOMPARE(server.requests().first().queryValue(QStringLiteral("t")), QStringLiteral("Korvel测试提醒"));
            // No product behind a test: no link, never the list address with its "%1".
            QCOMPARE(server.requests().first().queryValue(QStringLiteral("l")), QString());
        }
        // Nothing was saved by testing.
        QVERIFY(m_env->configEntries().isEmpty());
        // The typed address was used for sending but must not have reached the global, which
        // changes on OK.
        QVERIFY(G_NOTICE_URL.isEmpty());
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
