/*
 * Builds the login panel and turns its buttons, the browsers' signals and the session keeper's
 * signals into the global login state and a status text. The constructor queues slotRestoreLogin;
 * slotLogin starts a browser whose success or failure signal comes back to slotLoginSucess or
 * slotLoginFail. Other events can arrive while a page is awaited, so two members tell what still
 * counts: m_loginRound for the background check and m_driverAccounts for logins under way.
 * slotLogout voids both.
 */
#include "accounts/CLoginWeb.h"

#include "accounts/KeptLogin.h"
#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "accounts/SessionKeeper.h"
#include "browser/EventWait.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigFile.h"
#include "config/ConfigValues.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
const char* const kExpiredMessage
    = "<font color=red size=4><B>登录已失效,自动重新登录没有成功,请重新登录后再抢购。</B></font>";

} // namespace

CLoginWeb::CLoginWeb(QWidget* parent) : QWidget(parent)
{
    m_failCount = 0;
    G_LOGGED_IN = false;
    G_LOGIN_ACCOUNT.clear();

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
    // kStatusIdle is measured last, so the label leaves the loop with the text that fits a panel
    // not yet logged in.
    for (const char* status : {kStatusBusy, kStatusDone, kStatusFailed, kStatusIdle}) {
        m_statusLabel->setText(QString::fromUtf8(status));
        statusWidth = qMax(statusWidth, m_statusLabel->sizeHint().width());
    }
    m_statusLabel->setFixedWidth(statusWidth);
    buttonRow->addWidget(m_loginButton);
    buttonRow->addWidget(m_logoutButton);
    buttonRow->addWidget(m_statusLabel);

    groupLayout->addLayout(accountRow, 1);
    groupLayout->addLayout(passwdRow, 1);
    groupLayout->addLayout(checkRow, 3);
    groupLayout->addLayout(buttonRow, 3);
    groupBox->setLayout(groupLayout);

    auto* mainLayout = new QVBoxLayout(this);
    // Spare height is shared 1 to 20 above and below, which keeps the box near the top.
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
    SessionKeeper* keeper = SessionKeeper::instance();
    connect(keeper, &SessionKeeper::renewStarted, this,
        [this] { m_statusLabel->setText(QString::fromUtf8(kStatusRenewing)); });
    connect(keeper, &SessionKeeper::renewSucceeded, this,
        [this] { m_statusLabel->setText(QString::fromUtf8(kStatusDone)); });
    connect(keeper, &SessionKeeper::renewFailed, this, [this] {
        m_statusLabel->setText(QString::fromUtf8(kStatusExpired));
        // After the run has ended: the box must not hold it.
        QTimer::singleShot(0, this,
            [] { MessageBoxes::information(QStringLiteral("提示"), QString::fromUtf8(kExpiredMessage), nullptr); });
    });

    // Set before the saved value is applied, so building the panel writes nothing.
    const QSignalBlocker blocker(m_showPasswdBox);
    // The box stands for masking, so checked goes with Password and unchecked with Normal. The
    // blocker lives to the end of the constructor, so setChecked does not reach slotShowPasswd.
    if (G_SHOW_PASSWD == 1) {
        m_passwdEdit->setEchoMode(QLineEdit::Password);
        m_showPasswdBox->setChecked(true);
    } else {
        m_passwdEdit->setEchoMode(QLineEdit::Normal);
        m_showPasswdBox->setChecked(false);
    }

    // The account filled in here is also the one slotRestoreLogin prefers; with an empty field it
    // takes the most recent kept login.
    if (G_AUTO_LOGIN == 1) {
        m_accountEdit->setText(G_LOGIN_USER);
        m_passwdEdit->setText(G_LOGIN_PASSWD);
    }

    // After the window is up: the check loads a page.
    QTimer::singleShot(0, this, &CLoginWeb::slotRestoreLogin);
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
    // A kept login still being checked is void from here: slotRestoreLogin remembered the old
    // number and drops its browser.
    ++m_loginRound;

    // The account's own profile, so that the login is kept for the next start.
    auto* browser = new WebBrowserClick(LoginProfiles::browserFolder(account));
    // Remembered per browser because the account field can be edited before the site answers.
    // Entered before login() is called, so the success slot finds it.
    m_driverAccounts.insert(browser, account);
    // Limits the keys to living browsers, which slotLogout relies on when it disconnects each one.
    // By the time destroyed is emitted only the QObject part is left, so the pointer serves as a
    // key and must not be cast back.
    connect(browser, &QObject::destroyed, this, [this](QObject* driver) { m_driverAccounts.remove(driver); });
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
    // Read before the pause, while it surely names the browser whose signal is being handled.
    QObject* driver = sender();
    EventWait::sleep(kAfterLoginPauseMs);
    // The address is looked up without being followed, so it does not matter here whether the
    // browser was deleted during the pause.
    if (!m_driverAccounts.contains(driver))
        return; // logged out meanwhile
    m_statusLabel->setText(QString::fromUtf8(kStatusDone));
    G_LOGGED_IN = true;
    m_loggedInAccount = m_driverAccounts.value(driver);
    G_LOGIN_ACCOUNT = m_loggedInAccount;
    LoginProfiles::recordLogin(m_loggedInAccount);
}

void CLoginWeb::slotLoginFail()
{
    ++m_failCount;
    // The count is raised before the comparison: failures 1 and 2 log in again, failure 3 shows
    // the error.
    if (m_failCount <= kMaxRetriedFailures) {
        const QString account = m_accountEdit->text().trimmed();
        const QString passwd = m_passwdEdit->text().trimmed();
        // The retry reads the fields again, so a password corrected meanwhile is used, and runs on
        // the first browser of the list; an emptied list means no retry.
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

// Only stores the choice: the field's echo mode is set in the constructor. The partly checked
// state writes nothing.
void CLoginWeb::slotShowPasswd(int state)
{
    if (state == Qt::Unchecked)
        ConfigFile::writeInt(QStringLiteral("show/passwd"), 0);
    else if (state == Qt::Checked)
        ConfigFile::writeInt(QStringLiteral("show/passwd"), 1);
}

void CLoginWeb::slotRestoreLogin()
{
    const QString account = LoginProfiles::accountToRestore(m_accountEdit->text().trimmed());
    if (account.isEmpty()) {
        qDebug() << "keptlogin_none";
        return;
    }
    // KeptLogin::open waits for a page, and a click can be handled during that wait. If this is 0
    // and the user presses login, m_loginRound is 1 on return and the restored browser is dropped.
    const int round = m_loginRound;
    WebBrowserClick* browser = KeptLogin::open(account, G_LOGIN_URL);
    if (!browser)
        return;
    if (round != m_loginRound) {
        // The user logged in or out meanwhile: that counts.
        qDebug() << "keptlogin_superseded";
        browser->deleteLater();
        return;
    }
    G_LOGIN_BROWSERS.clear();
    G_LOGIN_BROWSERS.append(browser);
    G_LOGGED_IN = true;
    // This browser has no entry in m_driverAccounts, so slotLogout learns the account to forget
    // from here.
    m_loggedInAccount = account;
    G_LOGIN_ACCOUNT = account;
    if (m_accountEdit->text().trimmed().isEmpty())
        m_accountEdit->setText(account);
    m_statusLabel->setText(QString::fromUtf8(kStatusDone));
}

void CLoginWeb::slotLogout()
{
    ++m_loginRound;
    // Logins still under way end without touching the panel.
    for (auto it = m_driverAccounts.cbegin(); it != m_driverAccounts.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    // A slotLoginSucess call already in its pause is past disconnecting; the emptied map is what
    // stops it.
    m_driverAccounts.clear();
    // With no login held, the account in the field is forgotten, so logging out also covers that
    // account's kept login while it is still being checked.
    const QString account = m_loggedInAccount.isEmpty() ? m_accountEdit->text().trimmed() : m_loggedInAccount;
    if (!account.isEmpty())
        LoginProfiles::forget(account);
    qDebug() << "logout";
    G_LOGIN_BROWSERS.clear();
    G_LOGGED_IN = false;
    G_LOGIN_ACCOUNT.clear();
    m_loggedInAccount.clear();
    m_statusLabel->setText(QString::fromUtf8(kStatusIdle));
}
