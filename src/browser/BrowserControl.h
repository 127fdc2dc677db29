#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>

class BrowserWindow;
class PageOnlyFilter;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWidget;
class WebPage;

// One element of a document as read by a scan. The handle (scan, index) reaches the element only
// while the document and the scan it came from are current; afterwards every operation is a no-op.
struct WebElement
{
    QString scan;
    int index = -1;
    QString className; // class attribute as written
    QString name; // name attribute of an <input>
    QString type; // type attribute of an <input> as written (normalised type when absent)
    QString onclick; // onclick attribute as written
    bool isInput = false;
    bool isTextInput = false; // text-like <input>: text, password, email, search, tel, url, number, hidden
    bool isButtonInput = false; // <input> of type button, submit or reset
};

// The embedded web browser: one window, one page, its own off-the-record profile (cookies are never
// shared with another control) unless it is given a storage folder. Offers asynchronous navigation,
// a ready state, the elements of the document in order and per element its text, value and a
// synthetic click. Silent: no dialog ever.
class BrowserControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kComplete = 4;
    static constexpr int kDefaultStateTimeoutMs = 250;

    // With a storage folder the control keeps cookies and local storage there (shared with every
    // other control on the same folder); without one its profile is off the record.
    explicit BrowserControl(QObject* parent = nullptr, const QString& storageFolder = QString());
    // Another page of `profileOf`'s profile, in a window of its own: the same cookies, so the same
    // login. It must go before `profileOf`.
    BrowserControl(BrowserControl* profileOf, QObject* parent);
    ~BrowserControl() override;

    // Whether a web engine can be started in this process (a widget application and the engine's
    // helper program). `reason` says why not.
    static bool engineAvailable(QString* reason = nullptr);

    QWidget* window() const;
    WebPage* page() const;
    // Shows the window maximised: now when a load has ended already, otherwise once the first one
    // has (a view shown before its first load is never mapped by the engine).
    void showMaximized();
    // The user closed the shown window: it stays hidden until showMaximized() again.
    bool closedByUser() const;

    // What a navigation fetches besides the document: everything, or only what the document needs to
    // work (styles, scripts, frames; no pictures, media or fonts). A window the user sees always
    // gets everything.
    enum class Fetch { Everything, PageOnly };
    // Starts loading `url` and returns at once. Every navigation gets the next number; only the
    // engine's load events that follow it, and a document other than the one shown before, make it complete.
    void navigate(const QString& url, Fetch fetch = Fetch::Everything);
    // Whether the requests of the current navigation for pictures, media and fonts are refused.
    bool refusesPictures() const;
    // From now on the ready state reads complete only for a document loaded after this call
    // (used before a click that submits a form).
    void expectNavigation();
    // 4 once the newest requested document has loaded (or its load failed; it then has no readable
    // document), 1 otherwise. The engine's load events decide which document that is, or, sooner, the
    // document's own report of its load event (see documentReported()); a script then confirms it is
    // not the document shown before. A script that does not answer within `scriptTimeoutMs` reads as
    // not ready.
    int readyState(int scriptTimeoutMs = kDefaultStateTimeoutMs);
    // The end of the newest navigation's load was reported: readyState() is worth asking.
    bool loadEnded() const { return m_loadEnded || !m_reportedToken.isEmpty(); }
    // The engine itself reported the end of the newest navigation's load (its status is known).
    bool engineLoadEnded() const { return m_loadEnded; }
    // The newest navigation's document reported its load event and is not confirmed yet; the next
    // clickFirstWithClass() can confirm it in the same call. Only a navigation that began while the
    // engine was not loading, and a document at the address asked for, can be reported this way.
    bool documentReported() const { return !m_confirmed && !m_loadFailed && !m_reportedToken.isEmpty(); }
    // Why the newest navigation's load failed ("HTTP 404", the engine's error text); empty while it
    // loads or when it loaded.
    QString loadFailure() const { return m_loadFailure; }
    // Why the site itself could not be reached for the failed load (an error status of 500 and up,
    // a refused, reset or timed-out connection, an unknown host); empty when the load did not fail
    // or failed for this page alone (404, a bad certificate, a blocked address).
    QString siteDownReason() const { return m_siteDownReason; }
    static QString siteDownReason(QWebEngineLoadingInfo::ErrorDomain domain, int code);
    // Number of the newest navigation (navigate or expectNavigation).
    quint64 navigationNumber() const { return m_navigation; }
    // How many loads the engine has started in this control, the page's own ones (a script that
    // moves on, a form sent) included: a change means the document shown is being replaced.
    quint64 loadStarts() const { return m_loadStarts; }
    // Between the engine's start of a load and its end.
    bool isLoading() const { return m_engineLoading; }

    // Asks the page to report once every task it has queued so far has run (settled(token) then
    // follows with the token returned). Returns at once; a page that never gets to it never reports.
    QString probeSettled();
    // Inside a script call (see runScript): the caller is waiting in it, further down the stack.
    bool inScript() const { return m_scriptDepth > 0; }

    // Every element of the current document in document order; false when no document is readable.
    // `documentUrl` receives the address of the document the elements belong to.
    bool readAllElements(QList<WebElement>* elements, QUrl* documentUrl = nullptr);
    bool elementText(const WebElement& element, QString* text);
    bool setElementValue(const WebElement& element, const QString& value);
    bool clickElement(const WebElement& element);

    enum class CallResult {
        Done,
        NotConfirmed, // the reported document is not the current one: wait for readyState() and call again
        Failed, // no readable document, or it was replaced meanwhile
    };
    // One script call on the document confirmed complete by readyState(), or on the reported one
    // (documentReported()), which the same call then confirms: the first element whose class
    // attribute, trimmed, is `className`, its rendered text read before it is clicked. `found` tells
    // whether there was such an element. `visitorPage`, when given, tells whether the page after the
    // click was served to a visitor (the signs of VisitorSigns), read in the same call.
    CallResult clickFirstWithClass(
        const QString& className, bool* found, QString* text, bool* clicked, bool* visitorPage = nullptr);

    // Load time of the current document in ms (navigation start to end of the load event), -1 if unknown.
    double loadDurationMs();

signals:
    // The page started, finished or failed a load: a waiter may read the ready state again.
    void loadStateChanged();
    // The page ran the probe of probeSettled() that returned `token`.
    void settled(const QString& token);
    // The outermost script call has returned to its caller.
    void scriptsReturned();

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    static QString failureText(const QWebEngineLoadingInfo& info);
    void onConsoleLine(const QString& line);
    // The one wait of the browser folder that stays synchronous: the ready state, a scan and an element's
    // text, value or click are answers the caller goes on with at once, so each script call waits for
    // its reply in a local event loop, bounded by `timeoutMs` (as Falkon's execJavaScript does). Every
    // other wait of the driver is a timer or a signal. Called from a timer's turn or the caller's own,
    // never inside a queued call or one of the engine's signals: the engine's work would not run in
    // the loop (see NextTurn.h).
    QVariant runScript(const QString& script, int timeoutMs, bool* ok);
    static QString newToken();

    QWebEngineProfile* m_profile = nullptr;
    bool m_sharedProfile = false; // m_profile belongs to BrowserProfiles
    QPointer<BrowserWindow> m_window;
    QPointer<WebPage> m_page;
    PageOnlyFilter* m_pageOnly = nullptr; // the page's request filter, switched per navigation
    void beginNavigation(const QUrl& target, Fetch fetch);
    void makePage();
    bool isShown() const;

    quint64 m_navigation = 0;
    QUrl m_target; // the newest navigation's address (empty after expectNavigation)
    bool m_engineLoading = false; // between the engine's load start and its end
    QUrl m_engineLoadUrl; // the address of the engine's latest load start
    QUrl m_replacedUrl; // the running load the newest navigation replaced
    QString m_shownToken; // the last document confirmed complete
    QString m_staleToken; // the document shown when the newest navigation was asked for
    bool m_loadStarted = false; // the engine started a load since the newest navigation was asked for
    bool m_loadEnded = false; // ... and finished or failed it
    bool m_loadFailed = false; // the newest load failed: complete, but no readable document
    QString m_loadFailure; // why it failed
    QString m_siteDownReason; // why the site could not be reached, when that is why it failed
    bool m_confirmed = false; // the newest navigation's document was confirmed complete
    bool m_reportTrusted
        = false; // the newest navigation began with the engine idle: no older document can still report
    QString m_reportedToken; // the document that reported its load event for the newest navigation
    bool m_anyLoadEnded = false; // some load has ended: the window can be shown
    bool m_showPending = false; // showMaximized() waits for the first load to end
    quint64 m_loadStarts = 0;
    int m_scriptDepth = 0;
};
