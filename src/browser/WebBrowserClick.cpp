#include "browser/WebBrowserClick.h"

#include "browser/BrowserControl.h"
#include "browser/EventWait.h"
#include "config/ConfigValues.h"
#include "site/SiteLinkCheck.h"
#include "site/VisitorSigns.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kWaitRoundMs = 250;
constexpr int kMaxWaitRounds = 70;
constexpr int kButtonInputPauseMs = 2000;
constexpr int kSubmitPauseMs = 1000;
constexpr int kAfterApplyClickMs = 250;
constexpr int kWaitSecondMs = 1000;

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
        return;
    }
    m_browser = new BrowserControl(this, profileFolder);
    m_browser->window()->setWindowTitle(QString::fromUtf8(kWindowTitle));
}

WebBrowserClick::~WebBrowserClick()
{
    qDebug() << "xigou~WebBrowserClick";
    liveDrivers().removeAll(this);
    // Deletes the window directly: a close request would be refused.
    delete m_browser;
    m_browser = nullptr;
}

WebBrowserClick::Busy::Busy(WebBrowserClick* driver)
    : m_driver(driver)
{
    ++m_driver->m_busy;
}

WebBrowserClick::Busy::~Busy()
{
    if (m_driver && --m_driver->m_busy == 0 && m_driver->m_retired)
        m_driver->deleteLater();
}

void WebBrowserClick::retire()
{
    if (m_retired)
        return;
    qDebug() << "driver_retired" << m_busy;
    m_retired = true;
    if (m_browser && m_browser->window())
        m_browser->window()->hide();
    // Deleted from the event loop, never inside a wait of its own.
    if (m_busy == 0)
        deleteLater();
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

bool WebBrowserClick::navigateAndWait(const QString& url)
{
    const Busy busy(this);
    return loadAndWait(url, Ready::Confirmed);
}

bool WebBrowserClick::loadAndWait(const QString& url, Ready ready, BrowserControl::Fetch fetch)
{
    qDebug() << "waitWebFinish_11";
    if (m_retired || !m_browser || !m_browser->window())
        return false;
    m_browser->navigate(url, fetch);
    return waitForPage(ready);
}

bool WebBrowserClick::waitForPage(Ready ready)
{
    // Rounds end on a fixed schedule (250 ms apart from the first reading), so 70 rounds last about
    // 17.5 s whatever the renderer does: a ready-state script gets only what is left of its round.
    QElapsedTimer clock;
    clock.start();
    auto leftInRound = [&clock](int round) { return int(qint64(round) * kWaitRoundMs - clock.elapsed()); };
    auto isReady = [&](int scriptTimeoutMs) {
        if (ready == Ready::ReportedIsEnough && m_browser->documentReported())
            return true;
        return m_browser->readyState(scriptTimeoutMs) == BrowserControl::kComplete;
    };
    int counter = 0;
    if (isReady(0))
        return true;
    for (;;) {
        ++counter;
        qDebug() << "waitfinish_second_xx" << counter;
        if (m_retired) {
            qDebug() << "quit_wait";
            return false;
        }
        if (counter > kMaxWaitRounds) {
            qDebug() << "quit_wait";
            return false;
        }
        // The load may have ended in an earlier round while its document did not answer yet.
        if (m_browser->loadEnded() && isReady(leftInRound(counter)))
            return true;
        const int left = leftInRound(counter);
        if (left <= 0)
            continue;
        // The round ends early once the page reports complete.
        const EventWait::End end = EventWait::until(
            left, m_browser, &BrowserControl::loadStateChanged, [&] { return isReady(leftInRound(counter)); });
        if (end == EventWait::End::Done)
            return true;
        if (end == EventWait::End::Interrupted) {
            qDebug() << "quit_wait";
            return false;
        }
    }
}

bool WebBrowserClick::fillLoginForm(const QString& account, const QString& password)
{
    const Busy busy(this);
    if (!m_browser) {
        qDebug() << "webBrowser_NULL,SOQUIT";
        return false;
    }
    QList<WebElement> elements;
    QUrl documentUrl;
    if (!m_browser->readAllElements(&elements, &documentUrl)) {
        qDebug() << "get_Document_error";
        return false;
    }
    // The account goes only to the site it belongs to, not to wherever the login address led.
    if (!SiteLinkCheck::isSiteLink(documentUrl.toString(), SiteLinkCheck::siteDomains({m_loginUrl}))) {
        qDebug() << "login_page_elsewhere" << documentUrl.host();
        return false;
    }
    bool clicked = false;
    for (int i = 0; i < elements.size() && !clicked; ++i) {
        const WebElement& element = elements.at(i);
        if (element.isTextInput) {
            qDebug() << "getname" << element.name;
            const QString name = element.name.toLower();
            if (name == QLatin1String("name")) {
                if (m_browser->setElementValue(element, account))
                    qDebug() << "成功写入用户名";
            } else if (name == QLatin1String("pass")) {
                if (m_browser->setElementValue(element, password))
                    qDebug() << "成功写入密码";
            }
        }
        if (element.isButtonInput) {
            EventWait::sleep(kButtonInputPauseMs);
            if (m_retired)
                return false;
            if (element.type == QLatin1String("submit")) {
                qDebug() << "成功点击登录";
                // The page that answers the submit is the one to judge the login by.
                m_browser->expectNavigation();
                if (!m_browser->clickElement(element))
                    continue; // gone, or the page moved on: the form was not submitted
                clicked = true;
                for (int round = 0; round < 3; ++round)
                    EventWait::sleep(kSubmitPauseMs);
                // A no-op once the answer page has replaced the form.
                m_browser->clickElement(element);
            }
        }
    }
    return clicked;
}

WebBrowserClick::LoginAnswer WebBrowserClick::loginAnswer()
{
    // Even when the answer page does not complete in time, the page shown is judged.
    waitForPage();
    QList<WebElement> elements;
    if (!m_browser->readAllElements(&elements))
        return LoginAnswer::Unread;
    return VisitorSigns::hasPasswordInput(elements) ? LoginAnswer::Refused : LoginAnswer::Accepted;
}

QString WebBrowserClick::pageFailure()
{
    if (!m_browser)
        return QStringLiteral("没有可用的浏览器");
    // The page's report of its load event may come before the engine's word on the answer's status.
    if (!m_browser->engineLoadEnded()) {
        EventWait::until(kMaxWaitRounds * kWaitRoundMs / 4, m_browser, &BrowserControl::loadStateChanged,
            [this] { return m_retired || m_browser->engineLoadEnded(); });
    }
    const QString failure = m_browser->loadFailure();
    m_siteDown = m_browser->siteDownReason();
    if (!failure.isEmpty())
        qDebug() << "apply_page_failed" << failure;
    return failure;
}

WebBrowserClick::SessionCheck WebBrowserClick::checkSession(const QString& url)
{
    const Busy busy(this);
    QList<WebElement> elements;
    if (!navigateAndWait(url) || !m_browser->readAllElements(&elements))
        return SessionCheck::Unreachable;
    return VisitorSigns::hasPasswordInput(elements) ? SessionCheck::LoggedOut : SessionCheck::LoggedIn;
}

void WebBrowserClick::login(const QString& account, const QString& password)
{
    const Busy busy(this);
    m_account = account;
    m_loginRefused = false;
    if (!m_browser) {
        qDebug() << "webBrowser_NULL,SOQUIT";
        emit sigLoginFail();
        return;
    }
    if (!navigateAndWait(m_loginUrl))
        return;
    qDebug() << "loginurl_load_finish";
    const bool sent = fillLoginForm(account, password);
    const LoginAnswer answer = sent ? loginAnswer() : LoginAnswer::Unread;
    if (m_retired)
        return; // nobody waits for this login any more
    switch (answer) {
    case LoginAnswer::Accepted:
        qDebug() << "login_checked accepted";
        emit sigLoginSucess();
        return;
    case LoginAnswer::Refused:
        qDebug() << "login_checked refused";
        m_loginRefused = true;
        break;
    case LoginAnswer::Unread:
        qDebug() << "login_checked" << (sent ? "unread" : "not_sent");
        break;
    }
    emit sigLoginFail();
}

bool WebBrowserClick::clickApplyButton(const QString& url, QString& buttonText)
{
    // Its waits let other slots run: a second apply would navigate away under the first.
    if (m_applying) {
        qDebug() << "clickApplyButton_busy" << url;
        return false;
    }
    const Busy busy(this);
    m_applying = true;
    QPointer<WebBrowserClick> self(this);
    const bool clicked = applyOnce(url, buttonText);
    if (self)
        m_applying = false;
    return clicked;
}

ApplyOutcome WebBrowserClick::apply(const QString& url)
{
    ApplyOutcome outcome;
    QPointer<WebBrowserClick> self(this);
    outcome.clicked = clickApplyButton(url, outcome.caption);
    if (!self)
        return outcome;
    outcome.sessionLost = m_sessionLost;
    if (!m_sessionLost) {
        outcome.openFailure = m_openFailure;
        outcome.siteDown = m_openFailure.isEmpty() ? QString() : m_siteDown;
    }
    return outcome;
}

bool WebBrowserClick::applyOnce(const QString& url, QString& buttonText)
{
    m_sessionLost = false;
    m_openFailure.clear();
    m_siteDown.clear();
    // The page's own report of its load is enough here: the click's script confirms the document.
    // The button is all the apply needs: the page's pictures, media and fonts are not fetched.
    if (!loadAndWait(url, Ready::ReportedIsEnough, BrowserControl::Fetch::PageOnly) || m_retired) {
        if (!m_retired) {
            m_openFailure = m_browser ? QStringLiteral("页面在时限内没有打开") : QStringLiteral("没有可用的浏览器");
            if (m_browser)
                m_siteDown = QStringLiteral("没有应答");
        }
        return false;
    }
    qDebug() << "clickurl_load_finish" << url;
    // Finding the button, reading its caption (before the click, as the grab runs judge it) and
    // clicking it is one script call: the page cannot change in between.
    // The same call tells whether the page was served to a visitor: the login has expired on the site.
    bool found = false;
    bool clicked = false;
    bool visitorPage = false;
    QString caption;
    auto click = [&] {
        return m_browser->clickFirstWithClass(QStringLiteral("btn-buy"), &found, &caption, &clicked, &visitorPage);
    };
    BrowserControl::CallResult called = click();
    if (called == BrowserControl::CallResult::NotConfirmed) {
        // The report named another document: wait for the newest one as every other wait does.
        if (!waitForPage() || m_retired)
            return false;
        called = click();
    }
    if (called != BrowserControl::CallResult::Done) {
        qDebug() << "get_Document_error";
        if (!m_retired)
            m_openFailure = pageFailure();
        return false;
    }
    m_sessionLost = visitorPage;
    if (m_sessionLost)
        qDebug() << "session_lost" << url;
    bool result = false;
    if (!found && !m_sessionLost)
        m_openFailure = pageFailure();
    if (found) {
        buttonText = caption;
        qDebug() << "startClick_" << buttonText;
        result = clicked;
        EventWait::sleep(kAfterApplyClickMs);
        if (G_WAIT_SEC > 0) {
            for (int round = 0; round < G_WAIT_SEC + 1 && !m_retired; ++round) {
                EventWait::sleep(kWaitSecondMs);
                qDebug() << "cccccccccc";
                QCoreApplication::processEvents();
                qDebug() << "ddddddddd";
            }
        }
    }
    qDebug() << "clickurl_load_finish__end";
    return result;
}
