/*
 * Runs a dialog that counts one mood click per day and keeps the user's mail fields. Either mood
 * button leads to slotTurnPage, which checks the fields, raises the stored count if today has none
 * yet, and closes the dialog. Closing passes through done(), which writes both mail fields to the
 * settings. The constructor puts them back only when G_MAIL_SAVE is 1.
 */
#include "ui/CJiangX.h"

#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "kit/Clock.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "ui/CToolButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString countHtml(int count)
{
    return QStringLiteral("<font size=8>%1</font>").arg(count);
}

// The text goes into the HTML unescaped, so pass fixed wording without markup characters.
QString redMessage(const QString& text)
{
    return QStringLiteral("<font color='red' size=5><B>%1</B><BR></font>").arg(text);
}

// The constructor decodes this with fromUtf8, so the bytes have to be UTF-8.
const char* const kExplanation =
    "说明:\r\n"
    "1.感谢各位老顾客一直以来的支持，特开设此栏目回馈大家。\r\n"
    "2.每天试用后点击心情图标，软件会发邮件给我们，月末邮件通知获奖用户。\r\n"
    "3.如安全软件拦截邮件发送，请选择允许。\r\n"
    "4.每天点击一次，会有惊喜哦！\r\n"
    "\r\n"
    "设置发送的邮箱地址(支持163，126，qq邮箱，其他暂不支持):";

} // namespace

CJiangX::CJiangX(QWidget* parent) : QDialog(parent)
{
    setFixedSize(443, 360);
    setWindowTitle(QStringLiteral("有奖参与"));
    setWindowIcon(QIcon(QStringLiteral("icon/title/jiang.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    G_COMMON->setBackgroundColor(this, 255, 255, 255);

    m_laughButton = new CToolButton(QStringLiteral("icon/sysButton/Laugh.png"), this, 155);
    m_laughButton->setText(QStringLiteral("<font color='blue'>今天很给力</font>"));
    m_countLabel = new QLabel(countHtml(G_MAIL_CLICKNUM), this);
    m_countLabel->setAlignment(Qt::AlignCenter);
    m_sadButton = new CToolButton(QStringLiteral("icon/sysButton/Sad.png"), this, 155);
    m_sadButton->setText(QStringLiteral("<font color='blue'>今天不给力</font>"));
    connect(m_laughButton, &CToolButton::myToolClicked, this, [this] { slotTurnPage(QStringLiteral("0")); });
    connect(m_sadButton, &CToolButton::myToolClicked, this, [this] { slotTurnPage(QStringLiteral("1")); });

    auto* moodLayout = new QHBoxLayout;
    moodLayout->addWidget(m_laughButton);
    moodLayout->addWidget(m_countLabel, 0, Qt::AlignCenter);
    moodLayout->addWidget(m_sadButton);

    auto* explanation = new QLabel(QString::fromUtf8(kExplanation), this);
    explanation->setWordWrap(true);

    auto* smtpLabel = new QLabel(QStringLiteral("如设置成qq邮箱，请将smtp服务开启，否则我们无法收到"), this);
    auto* smtpButton = new QPushButton(QStringLiteral("开启smtp方法"), this);
    G_COMMON->setupOkButton(smtpButton, QSize(82, 25));
    connect(smtpButton, &QPushButton::clicked, this, &CJiangX::slotMailUse);
    auto* smtpLayout = new QHBoxLayout;
    smtpLayout->addWidget(smtpLabel);
    smtpLayout->addWidget(smtpButton);

    m_addressEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_saveCheck = new QCheckBox(QStringLiteral("自动保存"), this);
    auto* mailLayout = new QHBoxLayout;
    mailLayout->addWidget(new QLabel(QStringLiteral("邮箱地址:"), this));
    mailLayout->addWidget(m_addressEdit);
    mailLayout->addWidget(new QLabel(QStringLiteral("密码:"), this));
    mailLayout->addWidget(m_passwordEdit);
    mailLayout->addWidget(m_saveCheck);

    auto* mainLayout = new QVBoxLayout;
    mainLayout->addLayout(moodLayout);
    mainLayout->addWidget(explanation);
    mainLayout->addLayout(smtpLayout);
    mainLayout->addLayout(mailLayout);
    setLayout(mainLayout);

    m_saveCheck->setFocus();
    // Otherwise the fields start empty. Closing stores whatever they hold at that moment, so
    // fields left blank replace the values stored earlier.
    if (G_MAIL_SAVE == 1) {
        m_addressEdit->setText(G_MAIL_ADDRESS);
        m_passwordEdit->setText(G_MAIL_PASSWD);
        m_saveCheck->setChecked(true);
    }
    // Connected after the fields are filled, so opening the dialog writes nothing.
    connect(m_saveCheck, &QCheckBox::stateChanged, this, &CJiangX::slotSaveMailCheck);
}

bool CJiangX::isSupportedMailAddress(const QString& address)
{
    static const char* const domains[] = {"@qq.com", "@163.com", "@126.com"};
    for (const char* domain : domains) {
        const QString suffix = QString::fromLatin1(domain);
        if (address.endsWith(suffix, Qt::CaseInsensitive) && address.size() > suffix.size())
            return true;
    }
    return false;
}

// Any state but Unchecked is stored as 1, the value the constructor looks for.
void CJiangX::slotSaveMailCheck(int state)
{
    // Only the file changes: the choice takes effect at the next start.
    Settings::instance().set(Settings::MailSave, state == Qt::Unchecked ? 0 : 1);
}

void CJiangX::slotTurnPage(const QString&)
{
    // Both checks come before the count is touched, so a refused click leaves the dialog open and
    // does not use up the day.
    const QString address = m_addressEdit->text().trimmed();
    const QString password = m_passwordEdit->text().trimmed();
    if (address.isEmpty() || password.isEmpty()) {
        G_COMMON->showMessageBox(QStringLiteral("提示"), redMessage(QStringLiteral("请先填写好邮件信息！")), this);
        return;
    }
    if (!isSupportedMailAddress(address)) {
        G_COMMON->showMessageBox(QStringLiteral("提示"),
                                 redMessage(QStringLiteral("请检查邮箱设置，支持163，126，qq邮箱，其他暂不支持！")),
                                 this);
        return;
    }

    const QDate today = Clock::today();
    // Tests for a different day, not a later one: if the clock is set back from the 4th to the
    // 3rd, the 3rd counts as a new day.
    if (G_MAIL_CLICKDATE != today) {
        Settings& settings = Settings::instance();
        settings.set(Settings::MailClickNum, G_MAIL_CLICKNUM + 1);
        settings.set(Settings::MailClickDate, today);
        // Has to follow the set calls, because the label is built from the global and not from a
        // locally added number.
        m_countLabel->setText(countHtml(G_MAIL_CLICKNUM));
        G_COMMON->showMessageBox(QStringLiteral("提示"),
                                 redMessage(QStringLiteral("感谢您的参与！请注意每个月月末的邮件。")), this);
    } else {
        G_COMMON->showMessageBox(QStringLiteral("提示"),
                                 redMessage(QStringLiteral("今天已经提交过了！感谢您的参与！")), this);
    }
    // Reached after a counted click and after a repeated one. close() leads through reject() to
    // done(), so the mail fields are saved here too.
    close();
}

void CJiangX::slotMailUse()
{
    // The path brings its own slash, so G_SOFT_URL is expected to end without one. The help page
    // is requested first, then the home page.
    ExternalLinks::open(QUrl(G_SOFT_URL + QStringLiteral("/help/smtp.html")));
    ExternalLinks::open(QUrl(G_SOFT_URL));
}

void CJiangX::done(int result)
{
    // Escape and the title bar's close button also arrive here through reject(), so this one
    // override covers them. Saving comes before the base call, while the dialog is still on screen
    // to be the parent of a possible message box.
    saveMailFields();
    QDialog::done(result);
}

void CJiangX::saveMailFields()
{
    Settings& settings = Settings::instance();
    settings.set(Settings::MailAddress, m_addressEdit->text().trimmed());
    // The address is set first and separately, so a password that cannot be stored does not hold
    // it back. The user is told, and the dialog still closes afterwards.
    if (!settings.set(Settings::MailPasswd, m_passwordEdit->text().trimmed()))
        G_COMMON->showMessageBox(QStringLiteral("提示"), Settings::secretNotSavedText(), this);
}
