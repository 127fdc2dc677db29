#include "browser/LoginSteps.h"

#include "browser/BoundedWait.h"
#include "browser/NextTurn.h"
#include "browser/PageWait.h"
#include "site/SiteLinkCheck.h"
#include "site/VisitorSigns.h"

#include <QDebug>
#include <QUrl>

LoginSteps::LoginSteps(BrowserControl* browser, QObject* parent)
    : QObject(parent)
    , m_browser(browser)
    , m_pageWait(new PageWait(browser, this))
    , m_pause(new BoundedWait(this))
{
    // Noted before the pause asks whether it is done.
    connect(m_browser, &BrowserControl::settled, this, [this](const QString& token) {
        if (!m_settleToken.isEmpty() && token == m_settleToken)
            m_settled = true;
    });
    m_pause->wakeOn(m_browser, &BrowserControl::loadStateChanged);
    m_pause->wakeOn(m_browser, &BrowserControl::settled);
    connect(m_pageWait, &PageWait::finished, this, [this](bool complete) {
        if (m_submit < 0)
            loginPageLoaded(complete);
        else
            answerPageLoaded(); // even when it did not complete in time, the page shown is judged
    });
}

void LoginSteps::start(const QString& loginUrl, const QString& account, const QString& password)
{
    cancel();
    m_running = true;
    m_loginUrl = loginUrl;
    m_account = account;
    m_password = password;
    m_elements.clear();
    m_submit = -1;
    qDebug() << "waitWebFinish_11";
    if (!m_browser->window()) {
        finish(Answer::Unanswered);
        return;
    }
    m_browser->navigate(loginUrl);
    m_pageWait->start();
}

void LoginSteps::cancel()
{
    // Also an answer already on its way is not given.
    ++m_generation;
    m_running = false;
    m_pageWait->cancel();
    m_pause->cancel();
    m_settleToken.clear();
}

void LoginSteps::loginPageLoaded(bool complete)
{
    if (!complete) {
        finish(Answer::Unanswered);
        return;
    }
    qDebug() << "loginurl_load_finish";
    QUrl documentUrl;
    const quint64 generation = m_generation;
    const bool read = m_browser->readAllElements(&m_elements, &documentUrl);
    if (generation != m_generation)
        return; // cancelled (or begun anew) while the page was read

    if (!read) {
        qDebug() << "get_Document_error";
        finish(Answer::NotSent);
        return;
    }
    // The account goes only to the site it belongs to, not to wherever the login address led.
    if (!SiteLinkCheck::isSiteLink(documentUrl.toString(), SiteLinkCheck::siteDomains({m_loginUrl}))) {
        qDebug() << "login_page_elsewhere" << documentUrl.host();
        finish(Answer::NotSent);
        return;
    }
    m_formLoads = m_browser->loadStarts();
    fillFrom(0);
}

void LoginSteps::fillFrom(int index)
{
    // Elements are visited in document order: only inputs before the submit input are filled.
    const quint64 generation = m_generation;
    for (; index < m_elements.size(); ++index) {
        const WebElement& element = m_elements.at(index);
        if (element.isTextInput) {
            qDebug() << "getname" << element.name;
            const QString name = element.name.toLower();
            bool written = false;
            if (name == QLatin1String("name")) {
                written = m_browser->setElementValue(element, m_account);
                if (generation == m_generation && written)
                    qDebug() << "成功写入用户名";
            } else if (name == QLatin1String("pass")) {
                written = m_browser->setElementValue(element, m_password);
                if (generation == m_generation && written)
                    qDebug() << "成功写入密码";
            }
            if (generation != m_generation)
                return;
        }
        if (element.isButtonInput) {
            m_settled = false;
            m_settleToken = m_browser->probeSettled();
            // The page has run what it had queued, and the engine has ended its load of it (its own
            // report of the load can come first): a form sent before would race that load.
            m_pause->start(
                kButtonInputPauseMs, [this] { return (m_settled && !m_browser->isLoading()) || movedOn(); },
                [this, index](bool) { buttonInputReached(index); });
            return;
        }
    }
    finish(Answer::NotSent);
}

bool LoginSteps::movedOn() const
{
    return m_browser->loadStarts() != m_formLoads;
}

void LoginSteps::buttonInputReached(int index)
{
    m_settleToken.clear();
    if (movedOn()) {
        // Its inputs are gone with it; a click now could still send the old form over the new page.
        qDebug() << "login_page_moved";
        finish(Answer::NotSent);
        return;
    }
    const WebElement& element = m_elements.at(index);
    if (element.type != QLatin1String("submit")) {
        fillFrom(index + 1);
        return;
    }
    qDebug() << "成功点击登录";
    // The page that answers the submit is the one to judge the login by.
    m_browser->expectNavigation();
    const quint64 generation = m_generation;
    const bool clicked = m_browser->clickElement(element);
    if (generation != m_generation)
        return;
    if (!clicked) {
        fillFrom(index + 1); // gone, or the page moved on: the form was not submitted
        return;
    }
    m_submit = index;
    m_pause->start(
        kSubmitPauseMs, [this] { return m_browser->loadEnded(); }, [this](bool) { submitAnswered(); });
}

void LoginSteps::submitAnswered()
{
    // A no-op once the answer page has replaced the form.
    const quint64 generation = m_generation;
    m_browser->clickElement(m_elements.at(m_submit));
    if (generation != m_generation)
        return;
    m_pageWait->start();
}

void LoginSteps::answerPageLoaded()
{
    QList<WebElement> elements;
    const quint64 generation = m_generation;
    const bool read = m_browser->readAllElements(&elements);
    if (generation != m_generation)
        return;
    if (!read)
        finish(Answer::Unread);
    else
        finish(VisitorSigns::hasPasswordInput(elements) ? Answer::Refused : Answer::Accepted);
}

void LoginSteps::finish(Answer answer)
{
    m_running = false;
    const quint64 generation = ++m_generation;
    nextTurn(this, [this, generation, answer] {
        if (generation == m_generation)
            emit finished(answer);
    });
}
