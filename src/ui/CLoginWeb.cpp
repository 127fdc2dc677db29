#include "ui/CLoginWeb.h"

#include "accounts/AccountSession.h"
#include "accounts/KeptLogin.h"
#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "browser/BoundedWait.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kAfterLoginPauseMs = 2000;
constexpr int kMaxRetriedFailures = 2;

const char* const kStatusIdle = "<font color='yellow'>状态:未登录</font>";
const char* const kStatusBusy = "<font color='yellow'>状态:登录中</font>";
const char* const kStatusDone = "<font color='yellow'>状态:已登录</font>";
const char* const kStatusFailed = "<font color='red'>状态:登录失败</font>";
const char* const kStatusRenewing = "<font color='yellow'>状态:重新登录中</font>";
const char* const kStatusExpired = "<font color='red'>状态:登录已失效</font>";
const char* const kRunGoingQuestion = "正在抢购，是否暂停抢购并退出登录？";
const char* const kExpiredMessage
    = "<font color=red size=4><B>登录已失效,自动重新登录没有成功,请重新登录后再抢购。</B></font>";
const char* const kRefusedMessage = "<font color=red size=4><B>账号或密码错误，请检查后重新登录。</B></font>";
const char* const kUnreachableMessage
    = "<font color=red size=4><B>登录失败,重新启动软件再次尝试登录或者联系客服检查网络状况。</B></font>";

} // namespace

CLoginWeb::CLoginWeb(QWidget* parent)
    : QWidget(parent)
{
    m_failCount = 0;
    AccountSession* session = AccountSession::instance();
    session->reset();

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
    m_logoutButton = new QPushButton(QStringLiteral("退出登录"), groupBox);
    m_statusLabel = new QLabel(QString::fromUtf8(kStatusIdle), groupBox);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::RichText);
    // As wide as its widest text, so the column beside the tabs keeps its place when the state changes.
    m_statusLabel->ensurePolished();
    int statusWidth = 0;
    for (const char* status : {kStatusBusy, kStatusDone, kStatusFailed, kStatusIdle, kStatusRenewing, kStatusExpired}) {
        m_statusLabel->setText(QString::fromUtf8(status));
        statusWidth = qMax(statusWidth, m_statusLabel->sizeHint().width());
    }
    m_statusLabel->setFixedWidth(statusWidth);
    m_statusLabel->setText(QString::fromUtf8(kStatusIdle));
    buttonRow->addWidget(m_loginButton);
    buttonRow->addWidget(m_logoutButton);
    buttonRow->addStretch();
    // On a row of its own: beside the buttons it made the column so wide that the product table
    // could not show all its columns in a 1280-pixel window.
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusLabel);
    statusRow->addStretch();

    groupLayout->addLayout(accountRow, 1);
    groupLayout->addLayout(passwdRow, 1);
    groupLayout->addLayout(checkRow, 3);
    groupLayout->addLayout(buttonRow, 3);
    groupLayout->addLayout(statusRow, 1);
    groupBox->setLayout(groupLayout);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->addStretch(1);
    mainLayout->addWidget(groupBox);
    mainLayout->addStretch(20);

    if (G_COMMON) {
        G_COMMON->setupOkButton(m_loginButton, QSize(75, 25));
        G_COMMON->setupOkButton(m_logoutButton, QSize(75, 25));
    }

    connect(m_showPasswdBox, &QCheckBox::stateChanged, this, &CLoginWeb::slotShowPasswd);
    connect(m_loginButton, &QPushButton::clicked, this, &CLoginWeb::slotLogin);
    connect(m_logoutButton, &QPushButton::clicked, this, &CLoginWeb::slotLogout);
    connect(session, &AccountSession::stateChanged, this, &CLoginWeb::showState);
    connect(session, &AccountSession::loginNotKept, this, [](const QString& message) {
        // Without a nested wait: a login during a run must not hold it.
        MessageBoxes::inform(QStringLiteral("提示"),
            QStringLiteral("<font color=red size=4><B>%1</B></font>").arg(message.toHtmlEscaped()), nullptr);
    });
    SessionKeeper* keeper = SessionKeeper::instance();
    connect(keeper, &SessionKeeper::renewFailed, this, [this] {
        // After the run has ended: the box must not hold it.
        QTimer::singleShot(0, this,
            [] { MessageBoxes::information(QStringLiteral("提示"), QString::fromUtf8(kExpiredMessage), nullptr); });
    });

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

    // After the window is up: the check loads a page.
    QTimer::singleShot(0, this, &CLoginWeb::slotRestoreLogin);
}

bool CLoginWeb::leaveRunningGrab(bool loggingIn)
{
    if (!AccountSession::instance()->runGoing())
        return true;
    // The run waits for its login to be renewed: a login by hand takes the renewal's place and the
    // run goes on with it, so there is nothing to leave.
    if (AccountSession::instance()->state() == AccountSession::State::Renewing && loggingIn) {
        qDebug() << "login_during_renewal";
        return true;
    }
    // The run holds while the question is open (the apply under way ends, no next one starts); on
    // yes it ends by itself, as the login it applies with is gone.
    QPointer<GrabRunEngine> run = GrabRunLock::instance()->activeRun();
    if (run)
        run->holdForQuestion();
    const bool yes = MessageBoxes::question(QStringLiteral("提示"),
        QStringLiteral("<font color=red size=4><B>%1</B></font>").arg(QString::fromUtf8(kRunGoingQuestion)), nullptr);
    if (run)
        run->releaseQuestion();
    return yes;
}

void CLoginWeb::showState()
{
    switch (AccountSession::instance()->state()) {
    case AccountSession::State::LoggedOut:
        m_statusLabel->setText(QString::fromUtf8(kStatusIdle));
        break;
    case AccountSession::State::LoggingIn:
        m_statusLabel->setText(QString::fromUtf8(kStatusBusy));
        break;
    case AccountSession::State::LoggedIn:
        m_statusLabel->setText(QString::fromUtf8(kStatusDone));
        break;
    case AccountSession::State::Renewing:
        m_statusLabel->setText(QString::fromUtf8(kStatusRenewing));
        break;
    case AccountSession::State::Expired:
        m_statusLabel->setText(QString::fromUtf8(kStatusExpired));
        break;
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
    if (!leaveRunningGrab(true))
        return;

    // The account's own profile, so that the login is kept for the next start. The browsers of the
    // login before are retired.
    WebBrowserClick* browser = AccountSession::instance()->beginLogin(account);
    connect(browser, &WebBrowserClick::sigLoginSucess, this, &CLoginWeb::slotLoginSucess);
    connect(browser, &WebBrowserClick::sigLoginFail, this, &CLoginWeb::slotLoginFail);
    browser->setLoginUrl(G_LOGIN_URL);
    if (G_SHOW_SHENQING == 1)
        browser->showBrowserMaximized();
    browser->login(account, passwd);
}

void CLoginWeb::slotLoginSucess()
{
    QPointer<WebBrowserClick> driver = qobject_cast<WebBrowserClick*>(sender());
    BrowserControl* browser = driver ? driver->browserControl() : nullptr;
    // The pause after success lets a page the site moves on to after the answer (setting its
    // cookies on the way) load before the login counts; it ends as soon as the browser has no load
    // under way, at the latest after its 2 s.
    auto* pause = new BoundedWait(this);
    if (browser)
        pause->wakeOn(browser, &BrowserControl::loadStateChanged);
    QPointer<BrowserControl> watched(browser);
    pause->start(
        kAfterLoginPauseMs, [watched] { return !watched || !watched->isLoading(); },
        [pause, driver](bool) {
            pause->deleteLater();
            // False when the user logged out or in again meanwhile.
            AccountSession::instance()->loginSucceeded(driver);
        });
}

void CLoginWeb::slotLoginFail()
{
    AccountSession* session = AccountSession::instance();
    WebBrowserClick* driver = qobject_cast<WebBrowserClick*>(sender());
    if (!driver || driver != session->loginDriver())
        return; // a login the user has left
    // The site answered the password: sending it again cannot help, and the retries stay for a
    // site that could not be reached.
    const bool refused = driver->loginRefused();
    if (!refused && ++m_failCount <= kMaxRetriedFailures) {
        const QString account = m_accountEdit->text().trimmed();
        const QString passwd = m_passwdEdit->text().trimmed();
        if (!account.isEmpty() && !passwd.isEmpty())
            driver->login(account, passwd);
        return;
    }
    session->loginFailed(driver);
    m_statusLabel->setText(QString::fromUtf8(kStatusFailed));
    MessageBoxes::information(
        QStringLiteral("提示"), QString::fromUtf8(refused ? kRefusedMessage : kUnreachableMessage), nullptr);
}

void CLoginWeb::slotShowPasswd(int state)
{
    if (state == Qt::Unchecked)
        Settings::instance().set(Settings::ShowPasswd, 0);
    else if (state == Qt::Checked)
        Settings::instance().set(Settings::ShowPasswd, 1);
}

void CLoginWeb::slotRestoreLogin()
{
    const QString account = LoginProfiles::accountToRestore(m_accountEdit->text().trimmed());
    if (account.isEmpty()) {
        qDebug() << "keptlogin_none";
        return;
    }
    AccountSession* session = AccountSession::instance();
    const int round = session->round();
    KeptLogin::open(account, G_LOGIN_URL, this, [this, session, account, round](WebBrowserClick* browser) {
        if (!browser)
            return;
        if (!session->adoptKeptLogin(browser, account, round)) {
            // The user logged in or out meanwhile: that counts.
            qDebug() << "keptlogin_superseded";
            return;
        }
        if (m_accountEdit->text().trimmed().isEmpty())
            m_accountEdit->setText(account);
    });
}

void CLoginWeb::slotLogout()
{
    if (!leaveRunningGrab(false))
        return;
    AccountSession* session = AccountSession::instance();
    // A kept login being checked, a login or a renewal under way: all of them end here.
    if (session->account().isEmpty()) {
        const QString typed = m_accountEdit->text().trimmed();
        if (!typed.isEmpty())
            LoginProfiles::forget(typed);
    }
    qDebug() << "logout";
    session->logout();
}
