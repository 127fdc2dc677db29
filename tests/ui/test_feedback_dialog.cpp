/*
 * Drives the CJiangX feedback dialog like a user: mail fields are filled, a mood tile is clicked
 * or the window is closed, and the outcome is read from the recorded message boxes, the G_MAIL_
 * globals and the config file. init and cleanup wrap each case, and each data row, in a new
 * UiTestEnv, so counts start from zero again. The date comes from Clock::setNowForTests, which has
 * to be set before the click whose day matters. Most message checks go through clickMood, which
 * opens its own dialog per call.
 */
#include "config/ConfigFile.h"
#include "ui/CJiangX.h"
#include "ui/CToolButton.h"
#include "ui/UiTestEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// The message texts are compared whole, markup included, so a change to a tag or a punctuation
// mark in the dialog has to be repeated here.
const QString kThanks = QStringLiteral("<font color='red' size=5><B>感谢您的参与！请注意每个月月末的邮件。</B><BR></font>");
const QString kAlready = QStringLiteral("<font color='red' size=5><B>今天已经提交过了！感谢您的参与！</B><BR></font>");
const QString kFillIn = QStringLiteral("<font color='red' size=5><B>请先填写好邮件信息！</B><BR></font>");
const QString kDomain =
    QStringLiteral("<font color='red' size=5><B>请检查邮箱设置，支持163，126，qq邮箱，其他暂不支持！</B><BR></font>");

} // namespace

class TestFeedbackDialog : public QObject
{
    Q_OBJECT

private:
    // Replaced before every data row as well as every plain case; the rows of mailFieldsAreChecked
    // depend on that when they expect a count of exactly 1.
    std::unique_ptr<UiTestEnv> m_env;

    // Opens a dialog, fills the mail fields and clicks a mood tile; returns the message shown.
    QString clickMood(const QString& address, const QString& password, bool laugh = true)
    {
        // Messages of an earlier click in the same case would otherwise be joined to this one's
        // text.
        MessageBoxes::clearShown();
        CJiangX dialog;
        dialog.show();
        // QVERIFY cannot be used here because it returns without a value; the odd text makes the
        // caller's comparison fail instead.
        if (!QTest::qWaitForWindowExposed(&dialog))
            return QStringLiteral("not shown");
        dialog.addressEdit()->setText(address);
        dialog.passwordEdit()->setText(password);
        QTest::mouseClick(laugh ? dialog.laughButton() : dialog.sadButton(), Qt::LeftButton, {}, QPoint(3, 3));
        const QStringList texts = m_env->messageTexts();
        // No message gives an empty string and two give "first|second", so neither can be mistaken
        // for one expected text.
        return texts.size() == 1 ? texts.first() : texts.join(QLatin1Char('|'));
    }

private slots:
    void init() { m_env = std::make_unique<UiTestEnv>(); }
    void cleanup() { m_env.reset(); }

    void countsOncePerDayAcrossDialogs()
    {
        // The two clicks that count lie two minutes apart, 23:59 on 30 March and 00:01 on 31
        // March, which shows that the calendar date decides and not 24 elapsed hours.
        const QDate day1(2026, 3, 30);
        Clock::setNowForTests(QDateTime(day1, QTime(23, 59)));
        QVERIFY(!G_MAIL_CLICKDATE.isValid()); // never took part: the first click counts

        QCOMPARE(clickMood(QStringLiteral("user@qq.com"), QStringLiteral("pw")), kThanks);
        QCOMPARE(G_MAIL_CLICKNUM, 1);
        QCOMPARE(G_MAIL_CLICKDATE, day1);
        QCOMPARE(m_env->configEntries().value(QStringLiteral("mail/clicknum")), QStringLiteral("1"));

        // Same day, a new dialog and the other mood: no second count.
        QCOMPARE(clickMood(QStringLiteral("user@qq.com"), QStringLiteral("pw"), false), kAlready);
        QCOMPARE(G_MAIL_CLICKNUM, 1);

        const QDate day2 = day1.addDays(1);
        Clock::setNowForTests(QDateTime(day2, QTime(0, 1)));
        {
            // Only opened, not clicked: the new day must not reset the total, so the label still
            // shows 1. The block destroys this dialog before clickMood opens the next.
            CJiangX dialog;
            QCOMPARE(dialog.countLabel()->text(), QStringLiteral("<font size=8>1</font>"));
        }
        QCOMPARE(clickMood(QStringLiteral("user@163.com"), QStringLiteral("pw"), false), kThanks);
        QCOMPARE(G_MAIL_CLICKNUM, 2);
        QCOMPARE(G_MAIL_CLICKDATE, day2);

        // Read back through a separate QSettings object, which shows that the number and the date
        // on disk convert back to their types.
        QSettings settings(m_env->configPath(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("mail/clicknum")).toInt(), 2);
        QCOMPARE(settings.value(QStringLiteral("mail/clickdate")).toDate(), day2);
    }

    void countLabelShowsTheNewCount()
    {
        G_MAIL_CLICKNUM = 6;
        // One day before the clock set below, so the click is not refused as a repeat and the
        // count goes from 6 to 7.
        G_MAIL_CLICKDATE = QDate(2026, 1, 1);
        Clock::setNowForTests(QDateTime(QDate(2026, 1, 2), QTime(9, 0)));
        CJiangX dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("<font size=8>6</font>"));
        dialog.addressEdit()->setText(QStringLiteral("a@126.com"));
        dialog.passwordEdit()->setText(QStringLiteral("pw"));
        // Calls the slot directly, without a tile. The dialog lives on the stack, so its label can
        // still be read after it has closed.
        dialog.slotTurnPage(QStringLiteral("0"));
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("<font size=8>7</font>"));
        QVERIFY(!dialog.isVisible()); // closed after the message
    }

    void mailFieldsAreChecked_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("both empty") << QString() << QString() << kFillIn;
        QTest::newRow("empty password") << QStringLiteral("a@qq.com") << QStringLiteral("   ") << kFillIn;
        QTest::newRow("blank address") << QStringLiteral("  ") << QStringLiteral("pw") << kFillIn;
        QTest::newRow("other service") << QStringLiteral("a@gmail.com") << QStringLiteral("pw") << kDomain;
        QTest::newRow("supported name inside") << QStringLiteral("a@qq.com.cn") << QStringLiteral("pw") << kDomain;
        QTest::newRow("no at-sign") << QStringLiteral("aqq.com") << QStringLiteral("pw") << kDomain;
        QTest::newRow("domain only") << QStringLiteral("@163.com") << QStringLiteral("pw") << kDomain;
        // This row and the next show that case and surrounding blanks do not lead to a refusal.
        QTest::newRow("capitals") << QStringLiteral("Someone@QQ.COM") << QStringLiteral("pw") << kThanks;
        QTest::newRow("blanks around") << QStringLiteral("  a@126.com ") << QStringLiteral(" pw ") << kThanks;
    }

    void mailFieldsAreChecked()
    {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Clock::setNowForTests(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
        QCOMPARE(clickMood(address, password), message);
        // A refused click must not use up the day: the count stays 0 for both error messages and
        // becomes 1 only with the thanks.
        QCOMPARE(G_MAIL_CLICKNUM, message == kThanks ? 1 : 0);
        QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("提示"));
    }

    void closingStoresTheMailFields()
    {
        CJiangX dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Unticking the box does not keep the fields from being written at closing; the address
        // and password are still expected in the file, next to mail/save = 0.
        dialog.saveCheck()->setChecked(false);
        dialog.addressEdit()->setText(QStringLiteral("  me@qq.com "));
        // The blanks must be trimmed before storing, and the Chinese characters show that the text
        // survives the encoding in both directions.
        dialog.passwordEdit()->setText(QStringLiteral(" 秘密pw "));
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());

        QCOMPARE(G_MAIL_ADDRESS, QStringLiteral("me@qq.com"));
        QCOMPARE(G_MAIL_PASSWD, QStringLiteral("秘密pw"));
        const QMap<QString, QString> entries = m_env->configEntries();
        QCOMPARE(entries.value(QStringLiteral("mail/address")), ConfigFile::encodeBase64(QStringLiteral("me@qq.com")));
        // The password is checked by its marker and by turning it back with unprotect, so the test
        // does not depend on the exact stored text.
        const QString stored = entries.value(QStringLiteral("mail/passwd"));
        QVERIFY(stored.startsWith(QLatin1String(SecretStore::kMarker)));
        QCOMPARE(SecretStore::unprotect(stored), QStringLiteral("秘密pw"));
        QCOMPARE(entries.value(QStringLiteral("mail/save")), QStringLiteral("0"));

        // The system close command stores them as well.
        CJiangX second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        second.addressEdit()->setText(QStringLiteral("you@163.com"));
        second.close();
        QCOMPARE(G_MAIL_ADDRESS, QStringLiteral("you@163.com"));
    }

    void saveBoxDecidesTheFieldsAtTheNextOpen_data()
    {
        QTest::addColumn<int>("save");
        QTest::newRow("save on") << 1;
        QTest::newRow("save off") << 0;
    }

    // The globals hold the address and password in both rows; only G_MAIL_SAVE decides whether a
    // new dialog shows them.
    void saveBoxDecidesTheFieldsAtTheNextOpen()
    {
        QFETCH(int, save);
        G_MAIL_SAVE = save;
        G_MAIL_ADDRESS = QStringLiteral("me@qq.com");
        G_MAIL_PASSWD = QStringLiteral("pw");
        CJiangX dialog;
        QCOMPARE(dialog.addressEdit()->text(), save ? G_MAIL_ADDRESS : QString());
        QCOMPARE(dialog.passwordEdit()->text(), save ? G_MAIL_PASSWD : QString());
        QCOMPARE(dialog.saveCheck()->isChecked(), save == 1);
        // Filling the widgets during construction must not reach the handlers that write the file.
        QVERIFY(m_env->configEntries().isEmpty()); // opening writes nothing

        // Toggling writes the file only; the value in memory waits for the next start.
        dialog.saveCheck()->setChecked(!save);
        QCOMPARE(m_env->configEntries().value(QStringLiteral("mail/save")), QString::number(save ? 0 : 1));
        QCOMPARE(G_MAIL_SAVE, save);
    }

    void dialogLookAndSmtpHelp()
    {
        G_SOFT_URL = QStringLiteral("http://www.korvel.cn");
        CJiangX dialog;
        QCOMPARE(dialog.size(), QSize(443, 360));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("有奖参与"));
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(255, 255, 255));
        QCOMPARE(dialog.laughButton()->height(), 155);
        dialog.slotMailUse();
        // One call opens two addresses; the environment records them, and the site address must
        // come last.
        QCOMPARE(m_env->opened().size(), 2);
        QCOMPARE(m_env->opened().last(), QUrl(G_SOFT_URL));
    }
};

// QTEST_MAIN creates the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFeedbackDialog)
#include "test_feedback_dialog.moc"
