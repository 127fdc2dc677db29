#include "browser/WebBrowserClick.h"

#include "browser/ApplySteps.h"
#include "browser/BrowserControl.h"
#include "browser/NextTurn.h"
#include "browser/PageWait.h"
#include "site/VisitorSigns.h"

#include <QDebug>
#include <QList>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <utility>

namespace {

const char* const kWindowTitle = "软件后台申请画面(便于查看，一般最小化)";

// Every driver alive, so the program can destroy them after its event loop ends.
QList<WebBrowserClick*>& liveDrivers()
{
    static QList<WebBrowserClick*> drivers;
    return drivers;
}

} // namespace

WebBrowserClick::WebBrowserClick(const QString& profileFolder)
{
    liveDrivers().append(this);
    QString reason;
    if (!BrowserControl::engineAvailable(&reason)) {
        // Without an engine the driver has no browser: every operation fails at once and a login
        // reports failure, so the panel ends in its failure message instead of waiting forever.
        qDebug() << "webengine_unavailable" << reason;
    } else {
        m_browser = new BrowserControl(this, profileFolder);
        m_browser->window()->setWindowTitle(QString::fromUtf8(kWindowTitle));
        m_login = new LoginSteps(m_browser, this);
        m_checkWait = new PageWait(m_browser, this);
        connect(m_login, &LoginSteps::finished, this, &WebBrowserClick::loginEnded);
        connect(m_checkWait, &PageWait::finished, this, &WebBrowserClick::checkPageLoaded);
    }
    m_apply = new ApplySteps(m_browser, this);
    connect(m_apply, &ApplySteps::finished, this, [this](const ApplyOutcome& outcome) { pageApplyEnded(0, outcome); });
    m_applyPages.append({m_browser, m_apply, 0});
}

WebBrowserClick::~WebBrowserClick()
{
    qDebug() << "xigou~WebBrowserClick";
    liveDrivers().removeAll(this);
    // The steps go before the browser they use; the window is deleted directly: a close request
    // would be refused.
    delete m_login;
    // The other pages use the profile of the login's own one: they go first.
    for (const ApplyPage& page : std::as_const(m_applyPages)) {
        delete page.steps;
        if (page.browser != m_browser)
            delete page.browser;
    }
    m_applyPages.clear();
    delete m_checkWait;
    delete m_browser;
    m_browser = nullptr;
}

void WebBrowserClick::begin()
{
    ++m_busy;
}

void WebBrowserClick::end()
{
    if (--m_busy == 0 && m_retired)
        deleteWhenFree();
}

void WebBrowserClick::deleteWhenFree()
{
    // A script call of this browser further down the stack still returns into it.
    if (m_browser && m_browser->inScript()) {
        connect(
            m_browser, &BrowserControl::scriptsReturned, this, &WebBrowserClick::deleteWhenFree, Qt::UniqueConnection);
        return;
    }
    // From the event loop, never inside a call back of its own.
    deleteLater();
}

void WebBrowserClick::retire()
{
    if (m_retired)
        return;
    qDebug() << "driver_retired" << m_busy;
    m_retired = true;
    if (m_browser && m_browser->window())
        m_browser->window()->hide();
    if (m_loggingIn) {
        // Nobody waits for this login any more: it ends without a signal.
        if (m_login)
            m_login->cancel();
        m_loggingIn = false;
        ++m_loginRound;
        end();
    }
    for (const ApplyPage& page : std::as_const(m_applyPages)) {
        if (page.apply != 0)
            page.steps->cancel(); // its outcome still comes, cancelled
    }
    if (m_checking) {
        if (m_checkWait)
            m_checkWait->cancel();
        const quint64 round = ++m_checkRound;
        nextTurn(this, [this, round] {
            if (round == m_checkRound)
                endCheck(SessionCheck::Unreachable);
        });
    }
    if (m_busy == 0)
        deleteWhenFree();
}

QList<WebBrowserClick*> WebBrowserClick::alive()
{
    return liveDrivers();
}

void WebBrowserClick::destroyAll()
{
    while (!liveDrivers().isEmpty())
        delete liveDrivers().first();
}

BrowserControl* WebBrowserClick::browserControl() const
{
    return m_browser;
}

void WebBrowserClick::setLoginUrl(const QString& url)
{
    m_loginUrl = url;
}

void WebBrowserClick::showBrowserMaximized()
{
    if (m_browser)
        m_browser->showMaximized();
}

bool WebBrowserClick::browserClosedByUser() const
{
    return m_browser && m_browser->closedByUser();
}

void WebBrowserClick::login(const QString& account, const QString& password)
{
    if (m_retired)
        return;
    if (m_loggingIn) {
        qDebug() << "login_busy";
        return;
    }
    m_account = account;
    m_loginRefused = false;
    m_loginUnanswered = false;
    m_loggingIn = true;
    const quint64 round = ++m_loginRound;
    begin();
    if (!m_browser) {
        qDebug() << "webBrowser_NULL,SOQUIT";
        nextTurn(this, [this, round] {
            if (round != m_loginRound)
                return;
            m_loggingIn = false;
            emit sigLoginFail();
            end();
        });
        return;
    }
    m_login->start(m_loginUrl, account, password);
}

void WebBrowserClick::loginEnded(LoginSteps::Answer answer)
{
    m_loggingIn = false;
    switch (answer) {
    case LoginSteps::Answer::Accepted:
        qDebug() << "login_checked accepted";
        emit sigLoginSucess();
        end();
        return;
    case LoginSteps::Answer::Refused:
        qDebug() << "login_checked refused";
        m_loginRefused = true;
        break;
    case LoginSteps::Answer::Unread:
        qDebug() << "login_checked unread";
        break;
    case LoginSteps::Answer::NotSent:
        qDebug() << "login_checked not_sent";
        break;
    case LoginSteps::Answer::Unanswered:
        qDebug() << "login_checked unanswered";
        m_loginUnanswered = true;
        break;
    }
    emit sigLoginFail();
    end();
}

bool WebBrowserClick::clickApplyButton(const QString& url)
{
    if (m_retired)
        return false;
    // One apply per page: a second one would navigate away under the first.
    if (freeApplyPages() == 0) {
        qDebug() << "clickApplyButton_busy" << url;
        return false;
    }
    return startApply(url) != 0;
}

void WebBrowserClick::setApplyPages(int count)
{
    m_applyPageCount = qMax(1, count);
    // Without an engine there is no profile to open more pages of.
    if (!m_browser || m_retired)
        return;
    while (m_applyPages.size() < m_applyPageCount) {
        const int number = int(m_applyPages.size());
        auto* browser = new BrowserControl(m_browser, this);
        browser->window()->setWindowTitle(QString::fromUtf8(kWindowTitle));
        auto* steps = new ApplySteps(browser, this);
        connect(steps, &ApplySteps::finished, this,
            [this, number](const ApplyOutcome& outcome) { pageApplyEnded(number, outcome); });
        m_applyPages.append({browser, steps, 0});
    }
}

int WebBrowserClick::freeApplyPages() const
{
    if (m_retired)
        return 0;
    const int usable = qMin(m_applyPageCount, int(m_applyPages.size()));
    int free = 0;
    for (int page = 0; page < usable; ++page) {
        if (m_applyPages.at(page).apply == 0)
            ++free;
    }
    return free;
}

int WebBrowserClick::prepareApplyPages(const QString& url)
{
    if (m_retired)
        return 0;
    int loading = 0;
    const int usable = qMin(m_applyPageCount, int(m_applyPages.size()));
    for (int page = 0; page < usable; ++page) {
        const ApplyPage& free = m_applyPages.at(page);
        if (free.apply != 0 || !free.browser)
            continue;
        if (free.browser == m_browser && (m_loggingIn || m_checking))
            continue; // the login's own page is busy with its own load
        // An address of its own for each page and time: the engine's cache lets one load of an
        // address go at a time and would answer a repeated one itself, opening no connection.
        QUrl own(url);
        QUrlQuery query(own);
        query.addQueryItem(QStringLiteral("p"), QStringLiteral("%1.%2").arg(page).arg(++m_preparations));
        own.setQuery(query);
        free.browser->navigate(own.toString(), BrowserControl::Fetch::PageOnly);
        ++loading;
    }
    return loading;
}

quint64 WebBrowserClick::startApply(const QString& url)
{
    if (m_retired)
        return 0;
    const int usable = qMin(m_applyPageCount, int(m_applyPages.size()));
    for (int page = 0; page < usable; ++page) {
        ApplyPage& free = m_applyPages[page];
        if (free.apply != 0)
            continue;
        free.apply = ++m_lastApplyNumber;
        ++m_applying;
        begin();
        free.steps->start(url);
        return free.apply;
    }
    return 0;
}

void WebBrowserClick::pageApplyEnded(int page, const ApplyOutcome& outcome)
{
    ApplyPage& ended = m_applyPages[page];
    const quint64 apply = std::exchange(ended.apply, 0);
    if (apply == 0)
        return;
    --m_applying;
    m_lastApply = outcome;
    emit applyEnded(apply, outcome);
    emit applyFinished(outcome);
    end();
}

void WebBrowserClick::checkSession(const QString& url)
{
    if (m_checking)
        return; // the check under way answers
    m_checking = true;
    const quint64 round = ++m_checkRound;
    begin();
    qDebug() << "waitWebFinish_11";
    if (m_retired || !m_browser || !m_browser->window()) {
        nextTurn(this, [this, round] {
            if (round == m_checkRound)
                endCheck(SessionCheck::Unreachable);
        });
        return;
    }
    m_browser->navigate(url);
    m_checkWait->start();
}

void WebBrowserClick::checkPageLoaded(bool complete)
{
    if (!complete) {
        endCheck(SessionCheck::Unreachable);
        return;
    }
    QList<WebElement> elements;
    const quint64 round = m_checkRound;
    const bool read = m_browser->readAllElements(&elements);
    if (round != m_checkRound)
        return; // retired while the page was read: that ended the check
    if (!read)
        endCheck(SessionCheck::Unreachable);
    else
        endCheck(VisitorSigns::hasPasswordInput(elements) ? SessionCheck::LoggedOut : SessionCheck::LoggedIn);
}

void WebBrowserClick::endCheck(SessionCheck result)
{
    ++m_checkRound;
    m_checking = false;
    emit sessionChecked(result);
    end();
}
