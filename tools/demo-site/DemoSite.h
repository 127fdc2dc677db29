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
class QTimer;
class DemoHttpServer;

// How a failing target fails beyond its kind (DemoSite::setFailure).
struct DemoFailureOptions
{
    int times = 0; // > 0: only the next `times` requests to the target fail, then it answers again
    int status = 503; // Failure::Status: the status sent
    int pieceBytes = 64; // Failure::Trickle: bytes per piece
    int pieceMs = 200; // Failure::Trickle: pause before each piece
};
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
    void removePage(const QString& path); // the built-in page again
    // Extra delay before every answer.
    void setDelay(int ms);

    // Extra delay before the answer to one target: a path ("/list") or a path with its query
    // ("/list?p=2"), matched exactly; the more exact one wins. 0 removes it.
    void setAnswerDelay(const QString& target, int ms);

    // Targets (matched like answer delays; "*" matches every target) that fail on purpose. The
    // page that would have been sent is the one cut, trickled or replaced.
    enum class Failure {
        None,
        Close, // the connection is reset without an answer
        Silent, // nothing is ever sent; the client has to give up
        Empty, // 200 with an empty body
        Error, // 500 with a short error page
        Status, // options.status (503 unless set) with a short error page
        CutLength, // the whole page's Content-Length, half of the page, then the connection ends
        CutNoLength, // no Content-Length, half of the page, then the connection ends (looks complete)
        Trickle, // the page in pieces of options.pieceBytes, each after options.pieceMs
        RedirectLoop, // 302 back to the same address, for ever
        Garbage, // 200 text/html whose body is bytes that are no page at all
        NoButton, // the page whole, but without any apply button (a changed site, a maintenance page)
    };
    void setFailure(const QString& target, Failure failure, const DemoFailureOptions& options = DemoFailureOptions());
    void clearAnswerRules(); // forgets answer delays and failures, and ends an outage

    // The whole site down for `ms` ms (<= 0: back at once). Refused: the port is closed, so
    // connections are refused (open ones are reset); Reset: connections are taken and reset;
    // Unavailable: every request gets 503. Admin requests are answered except while refused.
    enum class Down { Refused, Reset, Unavailable };
    void setDown(int ms, Down how = Down::Refused);
    bool isDown() const;

    // Failure and Down names as the command line and the admin requests write them
    // ("close", "status", "cut-length", ...; "refused", "reset", "unavailable"). False when unknown.
    static bool failureFromName(const QString& name, Failure* failure);
    static bool downFromName(const QString& name, Down* how);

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
    // The same requests with when each came and on which connection.
    struct SeenRequest
    {
        QString target; // as requestedPaths() writes it
        qint64 atMs = 0; // the machine's clock (ms since the epoch) when it was read
        int connection = 0; // its TCP connection, numbered from 1 as they were opened
        int onConnection = 0; // 1 for a connection's first request, 2 for the next it carried ...
    };
    QList<SeenRequest> requestLog() const;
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
    DemoReply adminReply(const DemoRequest& request);
    void applyFailure(DemoReply& reply, Failure failure, const DemoFailureOptions& options, const DemoRequest& request);
    void closePort(); // server thread
    void reopenPort(); // server thread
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
    QList<SeenRequest> m_seen;
    QStringList m_loginPosts;
    QHash<int, QByteArray> m_images;

    // Answer rules for single targets.
    QHash<QString, int> m_answerDelays;
    struct FailureRule
    {
        Failure failure = Failure::None;
        DemoFailureOptions options;
    };
    QHash<QString, FailureRule> m_failures;
    qint64 m_downUntil = 0; // m_clock reading at which an outage ends; 0: none
    Down m_downHow = Down::Refused;
    QTimer* m_downTimer = nullptr; // lives in m_thread
    template <typename T>
    static T ruleFor(const QHash<QString, T>& rules, const QString& path, const QString& query, T fallback);
    // The failure rule for a request, counting down rules that fail a number of times. Caller holds m_mutex.
    FailureRule takeFailure(const QString& path, const QString& query);

    // Requests in flight: counted from their arrival until their answer is written or the client left.
    void requestStarted();
    void requestEnded();
    int m_inFlight = 0;
    int m_peakInFlight = 0;
    qint64 m_clockOffsetMs = 0;
    bool m_dateHeader = true;
};
