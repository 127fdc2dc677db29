#include "browser/BrowserControl.h"

#include "browser/BrowserProfiles.h"
#include "browser/BrowserWindow.h"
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

#include <memory>

namespace {

// Time limits for one script round trip. A page whose own scripts hang the renderer must not hang us.
constexpr int kStateTimeoutMs = 250;
constexpr int kTokenTimeoutMs = 1000;
constexpr int kElementTimeoutMs = 3000;
constexpr int kScanTimeoutMs = 5000;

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

BrowserControl::BrowserControl(QObject* parent, const QString& storageFolder) : QObject(parent)
{
    if (storageFolder.isEmpty()) {
        m_profile = new QWebEngineProfile(this); // no storage name: off the record, cookies in memory only
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        BrowserProfiles::applyCommonSettings(m_profile);
    } else {
        m_profile = BrowserProfiles::acquire(storageFolder);
        m_sharedProfile = true;
    }

    m_window = new BrowserWindow;
    m_page = new WebPage(m_profile, m_window);
    m_window->setPage(m_page);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &BrowserControl::onLoadingChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // The document is gone; the next navigation starts a new renderer.
        m_loadFailed = true;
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
    const QStringList candidates{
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

void BrowserControl::navigate(const QString& url)
{
    expectNavigation();
    const QUrl target = QUrl::fromUserInput(url.trimmed());
    if (!m_page || url.trimmed().isEmpty() || !target.isValid()) {
        // Nothing can load: complete at once, without a readable document.
        m_loadEventSeen = true;
        m_loadFailed = true;
        return;
    }
    m_page->load(target);
}

void BrowserControl::expectNavigation()
{
    bool ok = false;
    const QVariant state = runScript(PageScripts::documentState(newToken()), kTokenTimeoutMs, &ok);
    m_staleToken = ok ? state.toList().value(0).toString() : QString();
    m_loadEventSeen = false;
    m_loadFailed = false;
}

int BrowserControl::readyState()
{
    if (!m_page)
        return 0;
    if (m_loadFailed)
        return kComplete;
    // A navigation that replaces a running one may not report a new start, so the document itself
    // tells: it must not be the one that was current when the navigation was asked for. Only when
    // that one could not be named, some load event must have come first.
    if (m_staleToken.isEmpty() && !m_loadEventSeen)
        return 1;
    bool ok = false;
    const QVariantList state = runScript(PageScripts::documentState(newToken()), kStateTimeoutMs, &ok).toList();
    if (!ok || state.size() != 2)
        return 1;
    const QString token = state.at(0).toString();
    if (token.isEmpty() || token == m_staleToken)
        return 1; // still the document from before the navigation
    const QString readyState = state.at(1).toString();
    if (readyState == QLatin1String("complete"))
        return kComplete;
    return readyState == QLatin1String("interactive") ? 3 : 1;
}

bool BrowserControl::readAllElements(QList<WebElement>* elements)
{
    elements->clear();
    if (!m_page || m_loadFailed)
        return false;
    const QString scanId = newToken();
    bool ok = false;
    const QVariantList result =
        runScript(PageScripts::scanElements(newToken(), scanId), kScanTimeoutMs, &ok).toList();
    if (!ok || result.size() != 2)
        return false;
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
    const QVariant result =
        runScript(PageScripts::setElementValue(element.scan, element.index, value), kElementTimeoutMs, &ok);
    return ok && result.typeId() == QMetaType::Bool && result.toBool();
}

bool BrowserControl::clickElement(const WebElement& element)
{
    bool ok = false;
    const QVariant result = runScript(PageScripts::clickElement(element.scan, element.index), kElementTimeoutMs, &ok);
    return ok && result.typeId() == QMetaType::Bool && result.toBool();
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
    m_loadEventSeen = true;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_loadFailed = false;
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // A load replaced by the newer one reports itself aborted; only a real failure counts.
        if (info.errorCode() != kAbortedError)
            m_loadFailed = true;
        break;
    default:
        break;
    }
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
        loop.exec();
        if (!self)
            return {};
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
