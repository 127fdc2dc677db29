#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class BrowserWindow;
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
    QString className;       // class attribute as written
    QString name;            // name attribute of an <input>
    QString type;            // type attribute of an <input> as written (normalised type when absent)
    QString onclick;         // onclick attribute as written
    bool isInput = false;
    bool isTextInput = false;   // text-like <input>: text, password, email, search, tel, url, number, hidden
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

    // With a storage folder the control keeps cookies and local storage there (shared with every
    // other control on the same folder); without one its profile is off the record.
    explicit BrowserControl(QObject* parent = nullptr, const QString& storageFolder = QString());
    ~BrowserControl() override;

    // Whether a web engine can be started in this process (a widget application and the engine's
    // helper program). `reason` says why not.
    static bool engineAvailable(QString* reason = nullptr);

    QWidget* window() const;
    WebPage* page() const;

    // Starts loading `url` and returns at once.
    void navigate(const QString& url);
    // From now on the ready state reads complete only for a document loaded after this call
    // (used before a click that submits a form).
    void expectNavigation();
    // 4 once the newest requested document has loaded and its readyState is "complete" (or its load
    // failed; it then has no readable document); 3 while interactive; 1 while loading.
    int readyState();

    // Every element of the current document in document order; false when no document is readable.
    bool readAllElements(QList<WebElement>* elements);
    bool elementText(const WebElement& element, QString* text);
    bool setElementValue(const WebElement& element, const QString& value);
    bool clickElement(const WebElement& element);

    // Load time of the current document in ms (navigation start to end of the load event), -1 if unknown.
    double loadDurationMs();

signals:
    // The page started, finished or failed a load: a waiter may read the ready state again.
    void loadStateChanged();

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    QVariant runScript(const QString& script, int timeoutMs, bool* ok);
    static QString newToken();

    QWebEngineProfile* m_profile = nullptr;
    bool m_sharedProfile = false;  // m_profile belongs to BrowserProfiles
    QPointer<BrowserWindow> m_window;
    QPointer<WebPage> m_page;
    QString m_staleToken;          // the document that was current when the newest navigation was asked for
    bool m_loadEventSeen = false;  // the page reported a load event since then
    bool m_loadFailed = false;     // the newest load failed: complete, but no readable document
};
