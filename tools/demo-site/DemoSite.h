#pragma once

#include "DemoCatalog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QUrl>

class QThread;
class DemoHttpServer;
struct DemoRequest;
struct DemoReply;

// A local stand-in of the trial site on 127.0.0.1. The server lives in a thread of its own, so a slow
// or silent answer never blocks the thread that started it. Every public function may be called from
// any thread while the server runs.
class DemoSite : public QObject
{
    Q_OBJECT

public:
    explicit DemoSite(QObject* parent = nullptr);
    // A catalogue of `products` products instead of the default one (DemoCatalog).
    explicit DemoSite(int products, QObject* parent = nullptr);
    ~DemoSite() override;

    // Listens on 127.0.0.1 (port 0: a free one). False when the port cannot be had.
    bool start(quint16 port = 0);
    void stop();
    bool isRunning() const;
    QUrl baseUrl() const; // http://127.0.0.1:PORT

    QString loginUrl() const; // base + "/login"
    QString listUrl() const; // base + "/list": all products
    QString categoryListBase() const; // base + "/cat/%1": one list per category code
    QString productUrl(int id) const; // base + "/item/<id>.html"
    QString imageUrl(int id) const; // base + "/img/<id>.png"
    QList<int> productIds() const;
    int productsPerPage() const;
    const DemoCatalog& catalog() const { return m_catalog; }

    // Accounts: "demo" / "demo123" exists from the start.
    void addAccount(const QString& name, const QString& password);

    // Caption of a product's apply button (both for visitors and for logged-in accounts).
    void setCaption(int productId, const QString& caption);
    QString caption(int productId) const;

    // Serves html at path (path only, no query) instead of the built-in page.
    void setPage(const QString& path, const QByteArray& html);
    // Extra delay before every answer.
    void setDelay(int ms);

    // Extra delay before the answer to one target: a path ("/list") or a path with its query
    // ("/list?p=2"), matched exactly; the more exact one wins. 0 removes it.
    void setAnswerDelay(const QString& target, int ms);

    // Targets (matched like answer delays) that fail on purpose.
    enum class Failure {
        None,
        Close,   // the connection is closed without an answer
        Silent,  // nothing is ever sent; the client has to give up
        Empty,   // 200 with an empty body
        Error,   // 500 with a short error page
    };
    void setFailure(const QString& target, Failure failure);
    void clearAnswerRules(); // forgets answer delays and failures

    // Requests being answered right now, and the most there were at once since the last reset.
    int requestsInFlight() const;
    int peakRequestsInFlight() const;
    void resetPeakRequestsInFlight();

    // Sessions: a lifetime in ms after which a session ends (0: sessions never end), and a switch
    // that ends every session at once. A page asked for without a live session is a visitor's page.
    void setSessionLifetime(int ms);
    void endAllSessions();
    int sessionCount() const;

    // Apply clicks recorded from logged-in product pages.
    int clickCount(int productId, const QString& account) const;
    int totalClicks() const;
    void resetClicks();

    // Login form posts received so far: the account names sent (right or wrong, empty when none).
    QStringList loginPosts() const;

    // Requests seen so far: path and query, decoded, e.g. "/list?way=price&order=desc&p=1".
    int requestCount(const QString& pathPrefix) const;
    QStringList requestedPaths() const;
    void resetRequests();

    // Site clock: every answer carries a Date header (HTTP form, whole seconds) taken from the
    // machine's clock moved by the offset, written when the answer goes out. Switched off, answers
    // carry no Date header.
    void setClockOffset(qint64 ms);
    void setDateHeader(bool on);
    QByteArray dateHeader() const; // empty when switched off

private:
    friend class DemoHttpServer;
    DemoReply handle(const DemoRequest& request);
    DemoReply listReply(const QString& code, const DemoRequest& request);
    DemoReply loginReply(const DemoRequest& request);
    DemoReply applyReply(const DemoRequest& request, const QString& account);
    QByteArray imagePng(int id);
    QString base() const;
    QString sessionAccount(const QByteArray& cookie); // caller holds m_mutex

    const DemoCatalog m_catalog;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives in m_thread
    DemoHttpServer* m_server = nullptr;
    quint16 m_port = 0;

    mutable QMutex m_mutex; // guards everything below
    QHash<QString, QString> m_accounts; // name -> password
    QHash<QString, QString> m_sessions; // session id -> account
    QHash<QString, qint64> m_sessionStarts; // session id -> m_clock reading at login
    QElapsedTimer m_clock;
    int m_sessionLifetimeMs = 0;
    QHash<int, QString> m_captions;
    QHash<QString, QByteArray> m_pages;
    int m_delayMs = 0;
    QMap<QPair<int, QString>, int> m_clicks;
    QStringList m_requested;
    QStringList m_loginPosts;
    QHash<int, QByteArray> m_images;

    // Answer rules for single targets.
    QHash<QString, int> m_answerDelays;
    QHash<QString, Failure> m_failures;
    template <typename T>
    static T ruleFor(const QHash<QString, T>& rules, const QString& path, const QString& query, T fallback);

    // Requests in flight: counted from their arrival until their answer is written or the client left.
    void requestStarted();
    void requestEnded();
    int m_inFlight = 0;
    int m_peakInFlight = 0;
    qint64 m_clockOffsetMs = 0;
    bool m_dateHeader = true;
};
