#include "browser/BrowserControl.h"

#include "browser/BrowserProfiles.h"
#include "browser/BrowserWindow.h"
#include "browser/EngineProcesses.h"
#include "browser/PageOnlyFilter.h"
#include "browser/PageScripts.h"
#include "browser/WebPage.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>

namespace {

// Time limits for one script round trip. A page whose own scripts hang the renderer must not hang us.
constexpr int kElementTimeoutMs = 3000;
constexpr int kScanTimeoutMs = 5000;

// Navigations after which the remembered visited addresses are dropped.
constexpr quint64 kVisitedLinksKept = 200;

// The network error of a navigation that was replaced by a newer one.
constexpr int kAbortedError = -3;

QString helperProgramName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("QtWebEngineProcess.exe");
#else
    return QStringLiteral("QtWebEngineProcess");
#endif
}

} // namespace

BrowserControl::BrowserControl(QObject* parent, const QString& storageFolder)
    : QObject(parent)
{
    EngineProcesses::limitRenderers();
    if (storageFolder.isEmpty()) {
        m_profile = new QWebEngineProfile(this); // no storage name: off the record, cookies in memory only
        // No HTTP cache: every product page is asked for under a new address (its time parameter), so a
        // cache only grows, by a page per apply, and serves nothing.
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        BrowserProfiles::applyCommonSettings(m_profile);
    } else {
        m_profile = BrowserProfiles::acquire(storageFolder);
        m_sharedProfile = true;
    }
    makePage();
}

BrowserControl::BrowserControl(BrowserControl* profileOf, QObject* parent)
    : QObject(parent)
    , m_profile(profileOf->m_profile)
{
    makePage();
}

void BrowserControl::makePage()
{
    m_window = new BrowserWindow;
    m_page = new WebPage(m_profile, m_window);
    m_window->setPage(m_page);
    m_pageOnly = new PageOnlyFilter(m_page);
    m_page->setUrlRequestInterceptor(m_pageOnly);

    QWebEngineScript reporter;
    reporter.setName(QStringLiteral("korvel-load-reporter"));
    reporter.setSourceCode(PageScripts::loadReporter());
    reporter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    reporter.setWorldId(QWebEngineScript::ApplicationWorld);
    reporter.setRunsOnSubFrames(false);
    m_page->scripts().insert(reporter);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &BrowserControl::onLoadingChanged);
    connect(m_page, &WebPage::consoleLine, this, &BrowserControl::onConsoleLine);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // The document is gone; the next navigation starts a new renderer.
        m_loadStarted = true;
        m_loadEnded = true;
        m_loadFailed = true;
        m_loadFailure = QStringLiteral("页面进程意外结束");
        emit loadStateChanged();
    });
}

BrowserControl::~BrowserControl()
{
    // The page goes with the window, before the profile it uses.
    delete m_window.data();
    if (m_sharedProfile)
        BrowserProfiles::release(m_profile);
}

bool BrowserControl::engineAvailable(QString* reason)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("no widget application"));
    // The engine ends the process when it cannot find its helper program; look first, as it does.
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty()) {
        if (QFileInfo(fromEnvironment).isExecutable())
            return true;
        return fail(QStringLiteral("helper program missing: ") + fromEnvironment);
    }
    const QStringList candidates {
        QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QLatin1Char('/') + helperProgramName(),
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + helperProgramName()};
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isExecutable())
            return true;
    }
    return fail(QStringLiteral("helper program missing: ") + candidates.join(QLatin1Char(',')));
}

QWidget* BrowserControl::window() const
{
    return m_window.data();
}

WebPage* BrowserControl::page() const
{
    return m_page.data();
}

void BrowserControl::showMaximized()
{
    if (!m_window)
        return;
    // The user watches from now on: the page shows as it is.
    if (m_pageOnly)
        m_pageOnly->setOn(false);
    m_window->setClosedByUser(false);
    if (m_anyLoadEnded)
        m_window->showMaximized();
    else
        m_showPending = true;
}

bool BrowserControl::closedByUser() const
{
    return m_window && m_window->closedByUser();
}

void BrowserControl::navigate(const QString& url, Fetch fetch)
{
    const QUrl target = QUrl::fromUserInput(url.trimmed());
    beginNavigation(target, fetch);
    if (!m_page || url.trimmed().isEmpty() || !target.isValid()) {
        // Nothing can load: complete at once, without a readable document.
        m_loadStarted = true;
        m_loadEnded = true;
        m_loadFailed = true;
        m_loadFailure = QStringLiteral("链接无效");
        return;
    }
    // The engine may report the start from inside load(): the state is reset before.
    m_page->load(target);
}

void BrowserControl::expectNavigation()
{
    // A submitted form leads to a page of the same kind as the one it was on.
    beginNavigation(QUrl(), m_pageOnly && m_pageOnly->isOn() ? Fetch::PageOnly : Fetch::Everything);
}

bool BrowserControl::refusesPictures() const
{
    return m_pageOnly && m_pageOnly->isOn();
}

bool BrowserControl::isShown() const
{
    return m_showPending || (m_window && m_window->isVisible());
}

void BrowserControl::beginNavigation(const QUrl& target, Fetch fetch)
{
    ++m_navigation;
    // Switched before the load starts: the document's first picture request follows it closely.
    if (m_pageOnly)
        m_pageOnly->setOn(fetch == Fetch::PageOnly && !isShown());
    // Every address visited is remembered for link colouring, and every apply visits a new one.
    if (m_navigation % kVisitedLinksKept == 0)
        m_profile->clearAllVisitedLinks();
    // No script here: a busy renderer must not decide what counts as the old document.
    m_staleToken = m_shownToken;
    m_target = target;
    // A load still running is replaced by this one, which the engine then reports without a new start.
    m_loadStarted = m_engineLoading;
    m_replacedUrl = m_engineLoading ? m_engineLoadUrl : QUrl();
    m_loadEnded = false;
    m_loadFailed = false;
    m_loadFailure.clear();
    m_confirmed = false;
    // Every document that loaded before has reported already: the engine reports a load's end only
    // after the document's load event.
    m_reportTrusted = !m_engineLoading && target.isValid();
    m_reportedToken.clear();
}

int BrowserControl::readyState(int scriptTimeoutMs)
{
    if (!m_page)
        return 0;
    if (m_loadFailed)
        return kComplete;
    if (m_confirmed)
        return kComplete;
    if (!m_loadStarted || !loadEnded() || scriptTimeoutMs <= 0)
        return 1;
    const quint64 navigation = m_navigation;
    const QString reportedBefore = m_reportedToken;
    bool ok = false;
    const QVariantList state = runScript(PageScripts::documentState(newToken()), scriptTimeoutMs, &ok).toList();
    if (!m_page || !ok || state.size() != 2 || m_loadFailed)
        return m_loadFailed ? kComplete : 1;
    if (m_navigation != navigation)
        return 1; // a newer navigation began while the script ran
    const QString token = state.at(0).toString();
    // Either the engine saw the load end, or this very document reported its load event.
    if (!m_loadEnded && token != m_reportedToken) {
        // The report named another document (or a page wrote a line like ours): wait for the next one.
        if (m_reportedToken == reportedBefore)
            m_reportedToken.clear();
        return 1;
    }
    if (token.isEmpty() || token == m_staleToken)
        return 1; // still the document from before the navigation
    if (state.at(1).toString() != QLatin1String("complete"))
        return 1;
    m_shownToken = token;
    m_confirmed = true;
    return kComplete;
}

bool BrowserControl::readAllElements(QList<WebElement>* elements, QUrl* documentUrl)
{
    elements->clear();
    if (!m_page || m_loadFailed)
        return false;
    const QString scanId = newToken();
    bool ok = false;
    const QVariantList result = runScript(PageScripts::scanElements(newToken(), scanId), kScanTimeoutMs, &ok).toList();
    if (!ok || result.size() != 3)
        return false;
    if (documentUrl)
        *documentUrl = QUrl(result.at(2).toString());
    const QVariantList rows = result.at(1).toList();
    elements->reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList row = rows.at(i).toList();
        WebElement element;
        element.scan = scanId;
        element.index = i;
        const int kind = row.value(0).toInt();
        element.isInput = kind & 1;
        element.isTextInput = kind & 2;
        element.isButtonInput = kind & 4;
        element.className = row.value(1).toString();
        element.name = row.value(2).toString();
        element.type = row.value(3).toString();
        element.onclick = row.value(4).toString();
        elements->append(element);
    }
    return true;
}

bool BrowserControl::elementText(const WebElement& element, QString* text)
{
    bool ok = false;
    const QVariant result = runScript(PageScripts::elementText(element.scan, element.index), kElementTimeoutMs, &ok);
    if (!ok || result.typeId() != QMetaType::QString)
        return false;
    *text = result.toString();
    return true;
}

bool BrowserControl::setElementValue(const WebElement& element, const QString& value)
{
    bool ok = false;
    const QVariant result
        = runScript(PageScripts::setElementValue(element.scan, element.index, value), kElementTimeoutMs, &ok);
    return ok && result.typeId() == QMetaType::Bool && result.toBool();
}

bool BrowserControl::clickElement(const WebElement& element)
{
    bool ok = false;
    const QVariant result = runScript(PageScripts::clickElement(element.scan, element.index), kElementTimeoutMs, &ok);
    return ok && result.typeId() == QMetaType::Bool && result.toBool();
}

BrowserControl::CallResult BrowserControl::clickFirstWithClass(
    const QString& className, bool* found, QString* text, bool* clicked, bool* visitorPage)
{
    *found = false;
    *clicked = false;
    if (visitorPage)
        *visitorPage = false;
    if (!m_page || m_loadFailed)
        return CallResult::Failed;
    const bool confirming = !m_confirmed;
    if (confirming && !documentReported())
        return CallResult::Failed;
    const quint64 navigation = m_navigation;
    const QString token = confirming ? m_reportedToken : m_shownToken;
    bool ok = false;
    const QVariant reply = runScript(PageScripts::clickFirstWithClass(token, className), kElementTimeoutMs, &ok);
    const QVariantList result = reply.toList();
    if (ok && confirming && reply.typeId() == QMetaType::Bool) {
        // Not that document, or it is not complete: nothing was done in it.
        if (m_reportedToken == token)
            m_reportedToken.clear();
        return CallResult::NotConfirmed;
    }
    if (!ok || result.size() != 4)
        return CallResult::Failed;
    if (confirming && m_navigation == navigation && !m_loadFailed) {
        m_shownToken = token;
        m_confirmed = true;
    }
    *found = result.at(0).toBool();
    *text = result.at(1).toString();
    *clicked = result.at(2).toBool();
    if (visitorPage)
        *visitorPage = result.at(3).toBool();
    return CallResult::Done;
}

double BrowserControl::loadDurationMs()
{
    bool ok = false;
    const QVariant result = runScript(PageScripts::loadDuration(), kElementTimeoutMs, &ok);
    return ok ? result.toDouble() : -1.0;
}

void BrowserControl::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.isErrorPage())
        return;
    // Events come straight from the engine on this thread: all of the loads before the newest
    // navigation were reported before it was asked for, except their abort.
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        ++m_loadStarts;
        m_reportedToken.clear();
        m_engineLoading = true;
        m_engineLoadUrl = info.url();
        m_replacedUrl = QUrl();
        m_loadStarted = true;
        m_loadEnded = false;
        m_loadFailed = false;
        m_loadFailure.clear();
        m_siteDownReason.clear();
        m_confirmed = false;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        // A load replaced by the newer one reports itself aborted; the newer one goes on.
        const bool aborted
            = info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() == kAbortedError;
        if (aborted)
            break;
        m_engineLoading = false;
        m_anyLoadEnded = true;
        if (m_showPending && m_window) {
            m_showPending = false;
            m_window->showMaximized();
        }
        // The replaced document may still finish its own load before the new one arrives.
        const bool replacedDocument = m_replacedUrl.isValid() && info.url() == m_replacedUrl && info.url() != m_target;
        if (!m_loadStarted || replacedDocument)
            break;
        m_loadEnded = true;
        m_loadFailed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
        m_loadFailure = m_loadFailed ? failureText(info) : QString();
        m_siteDownReason = m_loadFailed ? siteDownReason(info.errorDomain(), info.errorCode()) : QString();
        if (m_loadFailed)
            qDebug() << "load_failed" << m_loadFailure << info.url().toString();
        break;
    }
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_engineLoading = false;
        break;
    }
    emit loadStateChanged();
}

QString BrowserControl::failureText(const QWebEngineLoadingInfo& info)
{
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return QStringLiteral("HTTP %1").arg(info.errorCode());
    const QString text = info.errorString().trimmed();
    return text.isEmpty() ? QStringLiteral("错误 %1").arg(info.errorCode()) : text;
}

QString BrowserControl::siteDownReason(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
    switch (domain) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return code >= 500 ? QStringLiteral("HTTP %1").arg(code) : QString();
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        break;
    default:
        return QString();
    }
    // The engine's network error numbers.
    switch (code) {
    case -102:
        return QStringLiteral("连接被拒绝");
    case -101:
    case -100:
    case -324: // closed before any answer
        return QStringLiteral("连接被中断");
    case -7:
    case -118:
        return QStringLiteral("连接超时");
    case -105:
    case -137:
        return QStringLiteral("找不到网站");
    case -106:
        return QStringLiteral("没有网络");
    default:
        return QStringLiteral("网络错误 %1").arg(code);
    }
}

QString BrowserControl::probeSettled()
{
    if (!m_page)
        return QString();
    const QString token = newToken();
    // No answer is waited for: the report comes as a console line when the page gets to it.
    m_page->runJavaScript(PageScripts::settleProbe(token), QWebEngineScript::ApplicationWorld);
    return token;
}

void BrowserControl::onConsoleLine(const QString& line)
{
    QString token;
    if (PageScripts::readSettleReport(line, &token)) {
        emit settled(token);
        return;
    }
    QString address;
    if (!PageScripts::readLoadReport(line, &token, &address))
        return;
    // The page's own report may only name a document that the engine's events could also have named:
    // one loaded after the newest navigation's start, at its address, not the one shown before.
    if (!m_reportTrusted || !m_loadStarted || m_loadFailed || m_confirmed || token == m_staleToken)
        return;
    if (QUrl(address) != m_target)
        return;
    m_reportedToken = token;
    emit loadStateChanged();
}

QVariant BrowserControl::runScript(const QString& script, int timeoutMs, bool* ok)
{
    *ok = false;
    if (!m_page)
        return {};
    struct Reply
    {
        bool arrived = false;
        QVariant value;
    };
    // The reply may come after we stopped waiting, or never: it must not touch a dead loop.
    auto reply = std::make_shared<Reply>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [reply, loopGuard](const QVariant& value) {
        reply->arrived = true;
        reply->value = value;
        if (loopGuard)
            loopGuard->quit();
    });
    if (!reply->arrived) {
        QPointer<BrowserControl> self(this);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        ++m_scriptDepth;
        loop.exec();
        if (!self)
            return {};
        if (--m_scriptDepth == 0)
            emit scriptsReturned();
    }
    if (!reply->arrived || !reply->value.isValid())
        return {};
    *ok = true;
    return reply->value;
}

QString BrowserControl::newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
