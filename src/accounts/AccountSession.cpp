#include "accounts/AccountSession.h"

#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"

#include <QDebug>

AccountSession* AccountSession::instance()
{
    static AccountSession* session = new AccountSession; // lives to the end of the process
    return session;
}

void AccountSession::setRunGoing(bool going)
{
    m_runGoing = going;
    // A browser window the user closed stays closed for the rest of its run; the next run shows it
    // again, as the login did, while "显示申请画面" is on.
    if (!going || G_SHOW_SHENQING != 1)
        return;
    for (const QPointer<WebBrowserClick>& driver : qAsConst(m_drivers)) {
        if (driver && driver->browserClosedByUser())
            driver->showBrowserMaximized();
    }
}

// m_drivers must be up to date before the call, since the browser view is rebuilt from it.
// Renewing still counts as logged in; Expired keeps the account name but clears G_LOGGED_IN. The
// signal goes last, so listeners find the globals already rewritten.
void AccountSession::setState(State state, const QString& account)
{
    m_state = state;
    m_account = account;
    // The views the rest of the program reads.
    G_LOGIN_BROWSERS.clear();
    for (const QPointer<WebBrowserClick>& driver : qAsConst(m_drivers)) {
        if (driver)
            G_LOGIN_BROWSERS.append(driver);
    }
    G_LOGGED_IN = state == State::LoggedIn || state == State::Renewing;
    G_LOGIN_ACCOUNT = state == State::LoggedOut ? QString() : account;
    qDebug() << "account_state" << int(state);
    emit stateChanged(state);
}

void AccountSession::retire(WebBrowserClick* driver)
{
    if (driver)
        driver->retire();
}

void AccountSession::own(WebBrowserClick* driver)
{
    m_owned.removeAll(nullptr);
    m_owned.append(driver);
}

// Taken off m_owned before retiring, so a browser found in two lists is retired once. One that is
// not in m_owned is left as it is.
void AccountSession::retireOwned(WebBrowserClick* driver)
{
    if (driver && m_owned.contains(driver)) {
        m_owned.removeAll(driver);
        retire(driver);
    }
}

void AccountSession::retireAll()
{
    for (const QPointer<WebBrowserClick>& driver : qAsConst(m_drivers))
        retireOwned(driver);
    for (const QPointer<WebBrowserClick>& driver : qAsConst(m_others))
        retireOwned(driver);
    retireOwned(m_loginDriver);
    m_drivers.clear();
    m_others.clear();
    m_loginDriver.clear();
}

void AccountSession::reset()
{
    ++m_round;
    retireAll();
    m_state = State::LoggedOut;
    m_account.clear();
    G_LOGGED_IN = false;
    G_LOGIN_ACCOUNT.clear();
    emit stateChanged(m_state);
}

QList<WebBrowserClick*> AccountSession::drivers() const
{
    QList<WebBrowserClick*> alive;
    for (const QPointer<WebBrowserClick>& driver : m_drivers) {
        if (driver)
            alive.append(driver);
    }
    return alive;
}

void AccountSession::adoptDrivers(const QList<WebBrowserClick*>& drivers, const QString& account)
{
    ++m_round;
    retireAll();
    for (WebBrowserClick* driver : drivers)
        m_drivers.append(driver);
    setState(drivers.isEmpty() ? State::LoggedOut : State::LoggedIn, drivers.isEmpty() ? QString() : account);
}

WebBrowserClick* AccountSession::beginLogin(const QString& account)
{
    ++m_round;
    retireAll();
    auto* driver = new WebBrowserClick(LoginProfiles::browserFolder(account));
    own(driver);
    m_loginDriver = driver;
    setState(State::LoggingIn, account);
    return driver;
}

QString AccountSession::notKeptMessage()
{
    return QStringLiteral("登录成功，但登录状态无法保存到数据文件夹（磁盘已满或文件夹不可写），"
                          "下次启动需要重新登录。请腾出磁盘空间后再登录一次。");
}

bool AccountSession::loginSucceeded(WebBrowserClick* driver)
{
    if (!driver || driver != m_loginDriver || m_state != State::LoggingIn) {
        retireOwned(driver);
        return false;
    }
    m_loginDriver.clear();
    m_drivers = {driver};
    m_notKeptSaid = false;
    const bool kept = LoginProfiles::recordLogin(m_account);
    setState(State::LoggedIn, m_account);
    if (!kept) {
        m_notKeptSaid = true;
        emit loginNotKept(notKeptMessage());
    }
    return true;
}

void AccountSession::loginFailed(WebBrowserClick* driver)
{
    if (!driver || driver != m_loginDriver)
        return;
    ++m_round;
    m_userLoggedOut = false;
    retireAll();
    setState(State::LoggedOut, QString());
}

bool AccountSession::adoptKeptLogin(WebBrowserClick* driver, const QString& account, int round)
{
    if (!driver)
        return false;
    // Owned first, because retireOwned below ignores a browser that is not.
    own(driver);
    // The round catches what the state cannot: a check begun in round 3, then a login (4) that
    // fails (5), finds LoggedOut again, but 3 is not 5.
    if (round != m_round || m_state != State::LoggedOut) {
        retireOwned(driver);
        return false;
    }
    ++m_round;
    driver->setAccount(account);
    m_drivers = {driver};
    setState(State::LoggedIn, account);
    return true;
}

void AccountSession::logout()
{
    ++m_round;
    m_userLoggedOut = true;
    const QString account = m_account;
    retireAll();
    if (!account.isEmpty()) {
        LoginProfiles::forget(account);
        forgetWhenFree(account);
    }
    setState(State::LoggedOut, QString());
}

// The round is returned unchanged; a login, logout or reset during the renewal raises it, and
// renewed then turns the result away.
int AccountSession::beginRenewal()
{
    // Browsers put into the view directly (not through a login here) are the ones to renew.
    if (m_drivers.isEmpty()) {
        for (WebBrowserClick* driver : qAsConst(G_LOGIN_BROWSERS))
            m_drivers.append(driver);
    }
    setState(State::Renewing, m_account.isEmpty() ? G_LOGIN_ACCOUNT : m_account);
    return m_round;
}

void AccountSession::track(WebBrowserClick* driver)
{
    own(driver);
    m_others.append(driver);
}

bool AccountSession::renewed(int round, WebBrowserClick* expired, WebBrowserClick* fresh)
{
    m_others.removeAll(fresh);
    if (round != m_round || m_state != State::Renewing) {
        retireOwned(fresh);
        return false;
    }
    // The new browser takes the old one's index, so the order in G_LOGIN_BROWSERS holds; without a
    // match it is added at the end.
    const int position = m_drivers.indexOf(expired);
    if (position >= 0)
        m_drivers[position] = fresh;
    else
        m_drivers.append(fresh);
    retireOwned(expired);
    const bool kept = LoginProfiles::recordLogin(m_account);
    setState(State::LoggedIn, m_account);
    if (!kept && !m_notKeptSaid) {
        m_notKeptSaid = true;
        emit loginNotKept(notKeptMessage());
    }
    return true;
}

void AccountSession::renewalFailed(int round)
{
    if (round != m_round || m_state != State::Renewing)
        return;
    ++m_round;
    retireAll();
    setState(State::Expired, m_account);
}

void AccountSession::forgetWhenFree(const QString& account)
{
    if (LoginProfiles::removeForgotten(account))
        return;
    // The unique connection below keeps it at one call per browser even when several accounts are
    // forgotten while it lives.
    m_forgotten.insert(account);
    // Each retired browser that goes may have been the last on the folder.
    for (WebBrowserClick* driver : WebBrowserClick::alive())
        connect(driver, &QObject::destroyed, this, &AccountSession::removeForgottenFolders, Qt::UniqueConnection);
}

void AccountSession::removeForgottenFolders()
{
    for (auto it = m_forgotten.begin(); it != m_forgotten.end();) {
        if (LoginProfiles::removeForgotten(*it))
            it = m_forgotten.erase(it);
        else
            ++it;
    }
}
