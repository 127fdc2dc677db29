#include "accounts/CLoginWeb.h"

#include "accounts/LoginState.h"
#include "browser/EventWait.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigFile.h"
#include "config/ConfigValues.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAfterLoginPauseMs = 2000;
constexpr int kMaxRetriedFailures = 2;

const char* const kStatusIdle = "<font color='yellow'>状态:未登录</font>";
const char* const kStatusBusy = "<font color='yellow'>状态:登录中</font>";
const char* const kStatusDone = "<font color='yellow'>状态:已登录</font>";
const char* const kStatusFailed = "<font color='red'>状态:登录失败</font>";

} // namespace

CLoginWeb::CLoginWeb(QWidget* parent) : QWidget(parent)
{
    m_failCount = 0;
    G_LOGGED_IN = false;

    auto* groupBox = new QGroupBox(QStringLiteral("登录Tarvona"), this);
    auto* groupLayout = new QVBoxLayout;
    groupLayout->setSpacing(20);

    auto* accountRow = new QHBoxLayout;
    m_accountEdit = new QLineEdit(groupBox);
    m_accountEdit->setObjectName(QStringLiteral("accountEdit"));
    accountRow->addWidget(new QLabel(QStringLiteral("账号:"), groupBox));
    accountRow->addWidget(m_accountEdit);

    auto* passwdRow = new QHBoxLayout;
    m_passwdEdit = new QLineEdit(groupBox);
    m_passwdEdit->setObjectName(QStringLiteral("passwdEdit"));
    passwdRow->addWidget(new QLabel(QStringLiteral("密码:"), groupBox));
    passwdRow->addWidget(m_passwdEdit);

    auto* checkRow = new QHBoxLayout;
    m_showPasswdBox = new QCheckBox(QStringLiteral("显示星号密码"), groupBox);
    checkRow->addWidget(m_showPasswdBox);

    auto* buttonRow = new QHBoxLayout;
    m_loginButton = new QPushButton(QStringLiteral("登录"), groupBox);
    m_statusLabel = new QLabel(QString::fromUtf8(kStatusIdle), groupBox);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::RichText);
    // As wide as its widest text, so the column beside the tabs keeps its place when the state changes.
    m_statusLabel->ensurePolished();
    int statusWidth = 0;
    for (const char* status : {kStatusBusy, kStatusDone, kStatusFailed, kStatusIdle}) {
        m_statusLabel->setText(QString::fromUtf8(status));
        statusWidth = qMax(statusWidth, m_statusLabel->sizeHint().width());
    }
    m_statusLabel->setFixedWidth(statusWidth);
    buttonRow->addWidget(m_loginButton);
    buttonRow->addWidget(m_statusLabel);

    groupLayout->addLayout(accountRow, 1);
    groupLayout->addLayout(passwdRow, 1);
    groupLayout->addLayout(checkRow, 3);
    groupLayout->addLayout(buttonRow, 3);
    groupBox->setLayout(groupLayout);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->addStretch(1);
    mainLayout->addWidget(groupBox);
    mainLayout->addStretch(20);

    if (G_COMMON)
        G_COMMON->setupOkButton(m_loginButton, QSize(75, 25));

    connect(m_showPasswdBox, &QCheckBox::stateChanged, this, &CLoginWeb::slotShowPasswd);
    connect(m_loginButton, &QPushButton::clicked, this, &CLoginWeb::slotLogin);

    // Set before the saved value is applied, so building the panel writes nothing.
    const QSignalBlocker blocker(m_showPasswdBox);
    if (G_SHOW_PASSWD == 1) {
        m_passwdEdit->setEchoMode(QLineEdit::Password);
        m_showPasswdBox->setChecked(true);
    } else {
        m_passwdEdit->setEchoMode(QLineEdit::Normal);
        m_showPasswdBox->setChecked(false);
    }

    if (G_AUTO_LOGIN == 1) {
        m_accountEdit->setText(G_LOGIN_USER);
        m_passwdEdit->setText(G_LOGIN_PASSWD);
    }
}

void CLoginWeb::slotLogin()
{
    const QString account = m_accountEdit->text().trimmed();
    const QString passwd = m_passwdEdit->text().trimmed();
    if (account.isEmpty() || passwd.isEmpty()) {
        MessageBoxes::information(QStringLiteral("提示"),
                                  QStringLiteral("<font size=4 color='red'><B>请写入用户名和密码！</B></font>"), this);
        return;
    }

    // The list does not own its drivers; a replaced one may still be inside its own login.
    G_LOGIN_BROWSERS.clear();
    m_statusLabel->setText(QString::fromUtf8(kStatusBusy));

    auto* browser = new WebBrowserClick;
    G_LOGIN_BROWSERS.append(browser);
    connect(browser, &WebBrowserClick::sigLoginSucess, this, &CLoginWeb::slotLoginSucess);
    connect(browser, &WebBrowserClick::sigLoginFail, this, &CLoginWeb::slotLoginFail);
    browser->setLoginUrl(G_LOGIN_URL);
    if (G_SHOW_SHENQING == 1)
        browser->showBrowserMaximized();
    browser->login(account, passwd);
}

void CLoginWeb::slotLoginSucess()
{
    EventWait::sleep(kAfterLoginPauseMs);
    m_statusLabel->setText(QString::fromUtf8(kStatusDone));
    G_LOGGED_IN = true;
}

void CLoginWeb::slotLoginFail()
{
    ++m_failCount;
    if (m_failCount <= kMaxRetriedFailures) {
        const QString account = m_accountEdit->text().trimmed();
        const QString passwd = m_passwdEdit->text().trimmed();
        if (!account.isEmpty() && !passwd.isEmpty() && !G_LOGIN_BROWSERS.isEmpty())
            G_LOGIN_BROWSERS.first()->login(account, passwd);
        return;
    }
    m_statusLabel->setText(QString::fromUtf8(kStatusFailed));
    MessageBoxes::information(
        QStringLiteral("提示"),
        QStringLiteral("<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。</B></font>"),
        nullptr);
}

void CLoginWeb::slotShowPasswd(int state)
{
    if (state == Qt::Unchecked)
        ConfigFile::writeInt(QStringLiteral("show/passwd"), 0);
    else if (state == Qt::Checked)
        ConfigFile::writeInt(QStringLiteral("show/passwd"), 1);
}
