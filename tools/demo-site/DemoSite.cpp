#include "DemoSite.h"

#include <QAbstractHttpServer>
#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

// What the handler needs of a request; the server's own request object does not outlive the call.
struct DemoRequest
{
    bool post = false;
    QString path; // decoded, without query
    QUrlQuery query;
    QByteArray body;
    QByteArray cookie;
    bool local = false; // from this machine
    int connection = 0; // the TCP connection's number, from 1 in the order they came
    int onConnection = 0; // this request's number on its connection, from 1
};

// One answer. The server thread writes it, possibly in steps.
struct DemoReply
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int silentMs = 0; // nothing at all is sent for this long
    int headMs = -1; // >= 0: status and headers go out first, the body this much later
    int splitMs = -1; // >= 0: the first half of the body goes out with the headers, the rest later
    bool close = false; // the connection is closed instead of answered (after silentMs)
    bool never = false; // nothing is ever sent
    bool noLength = false; // no Content-Length: the body ends when the connection does
    int cutAt = -1; // >= 0: this many bytes of the body go out, then the connection ends
    int pieceBytes = 0; // > 0: the body goes out in pieces this large ...
    int pieceMs = 0; // ... each after this pause
};

class DemoHttpServer : public QAbstractHttpServer
{
public:
    explicit DemoHttpServer(DemoSite* site)
        : m_site(site)
    { }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        DemoRequest r;
        r.post = request.method() == QHttpServerRequest::Method::Post;
        r.path = request.url().path(QUrl::FullyDecoded);
        r.query = request.query();
        r.body = request.body();
        r.cookie = request.value("cookie");
        r.local = socket->peerAddress().isLoopback();
        // A kept-alive connection carries one request after the other: numbered on the socket.
        if (!socket->property("demoConnection").isValid())
            socket->setProperty("demoConnection", ++m_connections);
        r.connection = socket->property("demoConnection").toInt();
        r.onConnection = socket->property("demoRequests").toInt() + 1;
        socket->setProperty("demoRequests", r.onConnection);
        DemoReply reply = m_site->handle(r);

        // In flight until the whole answer is written, the connection is closed or the client left.
        struct Pending
        {
            Pending(QHttpServerResponder&& out, QTcpSocket* s, DemoSite* owner)
                : responder(std::move(out))
                , socket(s)
                , site(owner)
            {
                site->requestStarted();
            }
            ~Pending() { end(); }
            void end()
            {
                // A kept-alive connection carries many requests: each one's watch goes with it.
                QObject::disconnect(watch);
                if (!ended)
                    site->requestEnded();
                ended = true;
            }
            QHttpServerResponder responder;
            QPointer<QTcpSocket> socket;
            DemoSite* site;
            QMetaObject::Connection watch;
            bool ended = false;
        };
        auto pending = std::make_shared<Pending>(makeResponder(request, socket), socket, m_site);
        pending->watch
            = QObject::connect(socket, &QTcpSocket::disconnected, this, [weak = std::weak_ptr<Pending>(pending)] {
                  if (auto alive = weak.lock())
                      alive->end();
              });
        if (reply.never) {
            // Held until the client gives up: the connection's end ends it.
            QObject::connect(socket, &QObject::destroyed, this, [pending] { pending->end(); });
            return true;
        }
        auto writeHead = [pending, reply] {
            if (!pending->socket)
                return false;
            QHttpServerResponder& out = pending->responder;
            out.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
            out.writeHeader("Content-Type", reply.contentType);
            if (reply.noLength)
                out.writeHeader("Connection", "close");
            else
                out.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
            for (const auto& header : reply.headers)
                out.writeHeader(header.first, header.second);
            const QByteArray date = pending->site->dateHeader();
            if (!date.isEmpty())
                out.writeHeader("Date", date);
            return true;
        };
        auto writeBody = [pending](const QByteArray& part, bool last) {
            // A client that went away has had its socket deleted; the responder itself holds no resource.
            if (pending->socket)
                pending->responder.writeBody(part);
            if (last)
                pending->end();
        };
        auto answer = [this, reply, pending, writeHead, writeBody] {
            if (reply.close) {
                if (pending->socket)
                    pending->socket->abort();
                pending->end();
            } else if (reply.cutAt >= 0) {
                // What was written still goes out before the connection ends.
                if (writeHead()) {
                    writeBody(reply.body.left(reply.cutAt), false);
                    pending->socket->disconnectFromHost();
                }
                pending->end();
            } else if (reply.pieceBytes > 0) {
                if (writeHead())
                    trickle(pending, writeBody, reply, 0);
                else
                    pending->end();
            } else if (reply.headMs >= 0) {
                if (writeHead())
                    QTimer::singleShot(reply.headMs, this, [writeBody, reply] { writeBody(reply.body, true); });
                else
                    pending->end();
            } else if (reply.splitMs >= 0) {
                const int half = reply.body.size() / 2;
                if (writeHead()) {
                    writeBody(reply.body.left(half), false);
                    QTimer::singleShot(
                        reply.splitMs, this, [writeBody, reply, half] { writeBody(reply.body.mid(half), true); });
                } else {
                    pending->end();
                }
            } else if (writeHead()) {
                writeBody(reply.body, true);
            } else {
                pending->end();
            }
        };
        // A close is never done inside the server's own read handler.
        if (reply.silentMs > 0 || reply.close)
            QTimer::singleShot(reply.silentMs, this, answer);
        else
            answer();
        return true;
    }

    // Has nothing to do, since handleRequest() accepts every request, and unknown paths get their
    // 404 page from DemoSite::handle().
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override { }

private:
    // Sends one piece per timer shot and then schedules itself with the next offset. A body of 10
    // bytes in pieces of 4 goes out from offsets 0, 4 and 8; the third piece has 2 bytes and, as
    // 12 >= 10, is flagged as last. The pause also comes before the first piece. An empty body
    // gives one empty last piece, so the request still ends.
    template <typename Pending, typename WriteBody>
    void trickle(const std::shared_ptr<Pending>& pending, const WriteBody& writeBody, const DemoReply& reply, int from)
    {
        QTimer::singleShot(reply.pieceMs, this, [this, pending, writeBody, reply, from] {
            // Stops the chain when the client has left; otherwise a long body would keep timers
            // running for nobody.
            if (!pending->socket) {
                pending->end();
                return;
            }
            const int next = from + reply.pieceBytes;
            writeBody(reply.body.mid(from, reply.pieceBytes), next >= reply.body.size());
            if (next < reply.body.size())
                trickle(pending, writeBody, reply, next);
        });
    }

private:
    DemoSite* m_site;
    int m_connections = 0;
};

namespace {

// Reads the "ms" item of a query, held between 0 and ten minutes. A missing or unreadable number
// becomes 0, which means no wait.
int boundedMs(const QUrlQuery& query)
{
    return qBound(0, query.queryItemValue(QStringLiteral("ms")).toInt(), 600000);
}

// Decodes percent escapes completely; the default form of queryItemValue() would leave some of
// them in place, and a password holding such a character would not match.
QString decodeFormValue(const QUrlQuery& form, const QString& key)
{
    QString value = form.queryItemValue(key, QUrl::FullyDecoded);
    return value;
}

// The blanks must be restored before the percent escapes are decoded, or a real plus sign would be
// lost: "a+b%2Bc" becomes "a b%2Bc" here and "a b+c" in decodeFormValue().
QUrlQuery parseForm(const QByteArray& body)
{
    // Forms encode blanks as '+'.
    QByteArray text = body;
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

// Takes the first pair of that name: "a=1; sid=7f" with name "sid" gives "7f". The '=' is part of
// the comparison so that a cookie named "sidx" does not match. Without a match the result is a
// null string.
QString cookieValue(const QByteArray& header, const QByteArray& name)
{
    for (QByteArray part : header.split(';')) {
        part = part.trimmed();
        if (part.startsWith(name + '='))
            return QString::fromLatin1(part.mid(name.size() + 1));
    }
    return QString();
}

DemoReply htmlReply(const QByteArray& body, int status = 200)
{
    DemoReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

} // namespace

DemoSite::DemoSite(QObject* parent)
    : DemoSite(DemoCatalog::kDefaultProducts, parent)
{ }

// Sets up one account so that logging in works without addAccount(). The clock started here is the
// time base for session ages and for the end of an outage.
DemoSite::DemoSite(int products, QObject* parent)
    : QObject(parent)
    , m_catalog(products)
{
    m_accounts.insert(QStringLiteral("demo"), QStringLiteral("demo123"));
    m_clock.start();
}

DemoSite::~DemoSite()
{
    stop();
}

// Blocks until the port is bound or the attempt has failed, so the URLs are valid as soon as this
// returns true. Calling it while the site runs changes nothing, even with another port.
bool DemoSite::start(quint16 port)
{
    if (isRunning())
        return true;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("DemoSite"));
    // An object without a job of its own: it lives in the server thread, so calls and timers tied
    // to it run there.
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
    quint16 bound = 0;
    // The server has to be created and made to listen in its own thread, because its sockets
    // belong to the thread that makes them. Capturing "bound" by reference is fine only because
    // the call blocks.
    QMetaObject::invokeMethod(
        m_context,
        [this, port, &bound] {
            m_server = new DemoHttpServer(this);
            bound = m_server->listen(QHostAddress::LocalHost, port);
            if (!bound) {
                // Deleted here, still in the server thread; stop() then finds a null pointer and
                // clears away the rest.
                delete m_server;
                m_server = nullptr;
            }
        },
        Qt::BlockingQueuedConnection);
    if (!bound) {
        stop();
        return false;
    }
    QMutexLocker lock(&m_mutex);
    // The port actually bound, which may differ from the one asked for: with port 0 the system
    // picks a free one. Setting it is what makes isRunning() true.
    m_port = bound;
    return true;
}

// Does nothing when no thread exists, so it can be called twice and from the destructor. It must
// not run in the server thread, which would then wait for itself.
void DemoSite::stop()
{
    if (!m_thread)
        return;
    // Server and context are deleted in the thread they live in. That also removes the timers tied
    // to them, so no delayed step runs afterwards.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            m_server = nullptr;
            delete m_context;
            m_context = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    // The thread must have finished before its object is deleted; Qt aborts the program when a
    // running QThread is destroyed.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    QMutexLocker lock(&m_mutex);
    m_port = 0;
}

// Goes by the port, not by the thread: during start() the thread already exists while this is
// still false. A simulated outage leaves it true.
bool DemoSite::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_port != 0;
}

QUrl DemoSite::baseUrl() const
{
    return QUrl(base());
}

// Locks the mutex, so it is not to be called while the lock is held. On a stopped site the address
// has port 0.
QString DemoSite::base() const
{
    QMutexLocker lock(&m_mutex);
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString DemoSite::loginUrl() const
{
    return base() + QStringLiteral("/login");
}

QString DemoSite::listUrl() const
{
    return base() + QStringLiteral("/list");
}

// Leaves "%1" in the address for the caller to replace with a category code, as QString::arg()
// does.
QString DemoSite::categoryListBase() const
{
    return base() + QStringLiteral("/cat/%1");
}

QString DemoSite::productUrl(int id) const
{
    return base() + QStringLiteral("/item/%1.html").arg(id);
}

QString DemoSite::imageUrl(int id) const
{
    return base() + QStringLiteral("/img/%1.png").arg(id);
}

QList<int> DemoSite::productIds() const
{
    return m_catalog.ids();
}

int DemoSite::productsPerPage() const
{
    return DemoCatalog::kProductsPerPage;
}

void DemoSite::addAccount(const QString& name, const QString& password)
{
    QMutexLocker lock(&m_mutex);
    m_accounts.insert(name, password);
}

void DemoSite::setCaption(int productId, const QString& caption)
{
    QMutexLocker lock(&m_mutex);
    m_captions.insert(productId, caption);
}

// A caption set by setCaption() wins over that of the catalogue, even if it is empty; contains()
// is asked first for that reason. An id known to neither gives a null string.
QString DemoSite::caption(int productId) const
{
    QMutexLocker lock(&m_mutex);
    if (m_captions.contains(productId))
        return m_captions.value(productId);
    const DemoProduct* product = m_catalog.product(productId);
    return product ? product->caption : QString();
}

// A page set here takes the place of a built-in one at the same path, whatever the query. Paths
// under "/_admin/" are out of its reach, since handle() answers them first.
void DemoSite::setPage(const QString& path, const QByteArray& html)
{
    QMutexLocker lock(&m_mutex);
    m_pages.insert(path, html);
}

void DemoSite::removePage(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_pages.remove(path);
}

// Applies to every page and is added to the delay of setAnswerDelay(): 200 here and 300 for a path
// make that path wait 500 ms.
void DemoSite::setDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_delayMs = qMax(0, ms);
}

// The target is a path or a path with its query, written decoded. 0 or less removes the rule
// instead of storing it.
void DemoSite::setAnswerDelay(const QString& target, int ms)
{
    QMutexLocker lock(&m_mutex);
    if (ms > 0)
        m_answerDelays.insert(target, ms);
    else
        m_answerDelays.remove(target);
}

// A new rule for a target replaces the old one together with its remaining count. The target "*"
// stands for all paths that have no rule of their own.
void DemoSite::setFailure(const QString& target, Failure failure, const DemoFailureOptions& options)
{
    QMutexLocker lock(&m_mutex);
    if (failure == Failure::None)
        m_failures.remove(target);
    else
        m_failures.insert(target, FailureRule {failure, options});
}

// Leaves the general delay of setDelay() alone; the "clear" switch resets that separately.
void DemoSite::clearAnswerRules()
{
    {
        QMutexLocker lock(&m_mutex);
        m_answerDelays.clear();
        m_failures.clear();
    }
    // Only after the lock is released: setDown() takes the mutex in the server thread while this
    // thread waits for it, and holding it here would block both for good.
    setDown(0);
}

// Finds the rule for a request and uses up one of its turns. The most exact target wins: path with
// query, then path, then "*". The caller must hold m_mutex.
DemoSite::FailureRule DemoSite::takeFailure(const QString& path, const QString& query)
{
    if (m_failures.isEmpty())
        return FailureRule();
    auto rule = m_failures.find(query.isEmpty() ? path : path + QLatin1Char('?') + query);
    if (rule == m_failures.end())
        rule = m_failures.find(path);
    if (rule == m_failures.end())
        rule = m_failures.find(QStringLiteral("*"));
    if (rule == m_failures.end())
        return FailureRule();
    // Copied before the count is touched, since the rule may be erased in the next step. With
    // times = 2 the first request leaves 1, the second brings it to 0 and removes the rule; times
    // = 0 keeps it until it is cleared.
    const FailureRule taken = *rule;
    if (rule->options.times > 0 && --rule->options.times == 0)
        m_failures.erase(rule);
    return taken;
}

// Starts, changes or ends an outage; ms <= 0 ends it. A further call replaces the time left
// instead of adding to it. On a site that is not running no outage can be set, only the old end
// time cleared.
void DemoSite::setDown(int ms, Down how)
{
    if (!m_thread) {
        QMutexLocker lock(&m_mutex);
        m_downUntil = 0;
        return;
    }
    auto apply = [this, ms, how] {
        bool wasRefused = false;
        {
            QMutexLocker lock(&m_mutex);
            // Read before the fields are overwritten. The test is for a set end time, not for one
            // still ahead, because the port stays closed until the timer has cleared it.
            wasRefused = m_downUntil > 0 && m_downHow == Down::Refused;
            m_downUntil = ms > 0 ? qMax<qint64>(1, m_clock.elapsed() + ms) : 0;
            m_downHow = how;
        }
        // Created on first use and in the server thread, where its timeout must open the port
        // again.
        if (!m_downTimer) {
            m_downTimer = new QTimer(m_context);
            m_downTimer->setSingleShot(true);
            QObject::connect(m_downTimer, &QTimer::timeout, m_context, [this] {
                bool refused = false;
                {
                    QMutexLocker lock(&m_mutex);
                    refused = m_downHow == Down::Refused;
                    m_downUntil = 0;
                }
                // The lock has to be free by now, as reopenPort() takes it to read the port.
                if (refused)
                    reopenPort();
            });
        }
        if (ms > 0) {
            // The port is touched only when the kind of outage changes: going from reset to
            // refused closes it, going from refused to unavailable opens it, and refused followed
            // by refused only restarts the timer.
            if (how == Down::Refused && !wasRefused)
                closePort();
            else if (how != Down::Refused && wasRefused)
                reopenPort();
            m_downTimer->start(ms);
        } else {
            m_downTimer->stop();
            if (wasRefused)
                reopenPort();
        }
    };
    // At once: a caller may ask for a page right after this returns.
    if (QThread::currentThread() == m_thread)
        apply();
    else
        QMetaObject::invokeMethod(m_context, apply, Qt::BlockingQueuedConnection);
}

// Compares with the clock as well, so the outage counts as over on time even if the timer fires a
// little late.
bool DemoSite::isDown() const
{
    QMutexLocker lock(&m_mutex);
    return m_downUntil > 0 && m_downUntil > m_clock.elapsed();
}

// Stops listening only: connections already open stay open, and the listener objects are kept so
// that reopenPort() can use them again. Must run in the server thread.
void DemoSite::closePort()
{
    if (m_server) {
        for (QTcpServer* listener : m_server->servers())
            listener->close();
    }
}

// Listens again on the port bound by start(), so the URLs handed out before an outage stay valid.
// Must run in the server thread.
void DemoSite::reopenPort()
{
    if (!m_server)
        return;
    quint16 port = 0;
    {
        QMutexLocker lock(&m_mutex);
        port = m_port;
    }
    for (QTcpServer* listener : m_server->servers()) {
        // A retry may find the port open already, and a listener can't be told to listen twice.
        if (listener->isListening())
            continue;
        // The port was ours a moment ago; should the system still hold it, try again shortly.
        if (!listener->listen(QHostAddress::LocalHost, port))
            QTimer::singleShot(50, m_context, [this] { reopenPort(); });
    }
}

bool DemoSite::failureFromName(const QString& name, Failure* failure)
{
    static const QHash<QString, Failure> names = {{"none", Failure::None}, {"close", Failure::Close},
        {"reset", Failure::Close}, {"silent", Failure::Silent}, {"empty", Failure::Empty}, {"error", Failure::Error},
        {"status", Failure::Status}, {"cut-length", Failure::CutLength}, {"cut-no-length", Failure::CutNoLength},
        {"trickle", Failure::Trickle}, {"redirect-loop", Failure::RedirectLoop}, {"garbage", Failure::Garbage},
        {"no-button", Failure::NoButton}};
    const auto found = names.constFind(name);
    if (found == names.cend())
        return false;
    *failure = *found;
    return true;
}

// Leaves *how untouched on an unknown name, like failureFromName(). "reset" here names an outage,
// not a failure of single answers.
bool DemoSite::downFromName(const QString& name, Down* how)
{
    static const QHash<QString, Down> names
        = {{"refused", Down::Refused}, {"reset", Down::Reset}, {"unavailable", Down::Unavailable}};
    const auto found = names.constFind(name);
    if (found == names.cend())
        return false;
    *how = *found;
    return true;
}

// Looks for path with query first, then for the path alone: with 200 for "/list" and 900 for
// "/list?p=2" the second page gets 900 and the others 200. Unlike takeFailure() it knows no "*".
// The caller must hold the mutex that guards the rules.
template <typename T>
T DemoSite::ruleFor(const QHash<QString, T>& rules, const QString& path, const QString& query, T fallback)
{
    if (rules.isEmpty())
        return fallback;
    const auto exact = rules.constFind(query.isEmpty() ? path : path + QLatin1Char('?') + query);
    if (exact != rules.cend())
        return *exact;
    return rules.value(path, fallback);
}

void DemoSite::requestStarted()
{
    QMutexLocker lock(&m_mutex);
    // The count is raised inside the comparison, so the peak includes the request that has just
    // started.
    m_peakInFlight = qMax(m_peakInFlight, ++m_inFlight);
}

void DemoSite::requestEnded()
{
    QMutexLocker lock(&m_mutex);
    --m_inFlight;
}

int DemoSite::requestsInFlight() const
{
    QMutexLocker lock(&m_mutex);
    return m_inFlight;
}

int DemoSite::peakRequestsInFlight() const
{
    QMutexLocker lock(&m_mutex);
    return m_peakInFlight;
}

// Falls back to the number running now, not to 0, so the peak can't be lower than the requests
// still open.
void DemoSite::resetPeakRequestsInFlight()
{
    QMutexLocker lock(&m_mutex);
    m_peakInFlight = m_inFlight;
}

// 0 means that sessions don't expire. The limit is compared at each lookup, so it also applies to
// sessions that already exist.
void DemoSite::setSessionLifetime(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_sessionLifetimeMs = qMax(0, ms);
}

// Both maps are keyed by session id and must be changed together, here as in sessionAccount() and
// loginReply().
void DemoSite::endAllSessions()
{
    QMutexLocker lock(&m_mutex);
    m_sessions.clear();
    m_sessionStarts.clear();
}

// Expired sessions are included until their cookie is next presented, since only sessionAccount()
// removes them.
int DemoSite::sessionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions.size();
}

// Gives the account behind a session cookie, or a null string for a visitor who is not logged in.
// Age counts from the login and is not renewed by use: with a lifetime of 1000 ms a request after
// exactly 1000 ms is refused. The caller must hold m_mutex.
QString DemoSite::sessionAccount(const QByteArray& cookie)
{
    const QString sid = cookieValue(cookie, "sid");
    if (!m_sessions.contains(sid))
        return QString();
    if (m_sessionLifetimeMs > 0 && m_clock.elapsed() - m_sessionStarts.value(sid) >= m_sessionLifetimeMs) {
        m_sessions.remove(sid);
        m_sessionStarts.remove(sid);
        return QString();
    }
    return m_sessions.value(sid);
}

// Counts are kept per product and account; a pair without clicks gives 0.
int DemoSite::clickCount(int productId, const QString& account) const
{
    QMutexLocker lock(&m_mutex);
    return m_clicks.value(qMakePair(productId, account));
}

int DemoSite::totalClicks() const
{
    QMutexLocker lock(&m_mutex);
    int total = 0;
    for (int count : m_clicks)
        total += count;
    return total;
}

void DemoSite::resetClicks()
{
    QMutexLocker lock(&m_mutex);
    m_clicks.clear();
}

// Compares beginnings only: "/item/1" also counts "/item/10.html". Recorded entries include the
// decoded query, so a prefix may reach into it.
int DemoSite::requestCount(const QString& pathPrefix) const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const QString& path : m_requested) {
        if (path.startsWith(pathPrefix))
            ++count;
    }
    return count;
}

QStringList DemoSite::requestedPaths() const
{
    QMutexLocker lock(&m_mutex);
    return m_requested;
}

QList<DemoSite::SeenRequest> DemoSite::requestLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_seen;
}

void DemoSite::resetRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requested.clear();
    m_seen.clear();
    m_loginPosts.clear();
}

QStringList DemoSite::loginPosts() const
{
    QMutexLocker lock(&m_mutex);
    return m_loginPosts;
}

// ---- site clock ----

void DemoSite::setClockOffset(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    m_clockOffsetMs = ms;
}

void DemoSite::setDateHeader(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_dateHeader = on;
}

// An empty result means that no Date header is sent at all; writeHead() tests for that.
QByteArray DemoSite::dateHeader() const
{
    qint64 offset = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_dateHeader)
            return QByteArray();
        offset = m_clockOffsetMs;
    }
    // Whole seconds, cut off (not rounded), as HTTP servers write it.
    const qint64 siteMs = QDateTime::currentMSecsSinceEpoch() + offset;
    const QDateTime site = QDateTime::fromSecsSinceEpoch(siteMs / 1000, Qt::UTC);
    // The C locale keeps day and month names English whatever the system language is, as HTTP
    // requires.
    return QLocale::c().toString(site, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// Runs in the server thread.
DemoReply DemoSite::handle(const DemoRequest& request)
{
    const QString query = request.query.query(QUrl::FullyDecoded);
    if (request.path.startsWith(QLatin1String("/_admin/")))
        return adminReply(request);
    QString account;
    QByteArray fixture;
    bool hasFixture = false;
    int delay = 0;
    FailureRule failure;
    {
        QMutexLocker lock(&m_mutex);
        if (m_downUntil > 0 && m_downUntil > m_clock.elapsed()) {
            m_requested << (query.isEmpty() ? request.path : request.path + QLatin1Char('?') + query);
            m_seen.append(
                {m_requested.last(), QDateTime::currentMSecsSinceEpoch(), request.connection, request.onConnection});
            if (m_downHow == Down::Unavailable) {
                DemoReply reply = htmlReply(
                    DemoCatalog::simplePage(QStringLiteral("503"), QStringLiteral("网站维护中，请稍后再来")), 503);
                reply.headers.append(qMakePair(
                    QByteArray("Retry-After"), QByteArray::number((m_downUntil - m_clock.elapsed() + 999) / 1000)));
                return reply;
            }
            DemoReply reply;
            reply.close = true;
            return reply;
        }
        m_requested << (query.isEmpty() ? request.path : request.path + QLatin1Char('?') + query);
        m_seen.append(
            {m_requested.last(), QDateTime::currentMSecsSinceEpoch(), request.connection, request.onConnection});
        account = sessionAccount(request.cookie);
        hasFixture = m_pages.contains(request.path);
        fixture = m_pages.value(request.path);
        delay = m_delayMs + ruleFor(m_answerDelays, request.path, query, 0);
        failure = takeFailure(request.path, query);
    }
    DemoReply reply;
    const QString& path = request.path;
    static const QRegularExpression itemPath(QStringLiteral("^/item/(\\d+)\\.html$"));
    static const QRegularExpression imagePath(QStringLiteral("^/img/(\\d+)\\.png$"));
    QRegularExpressionMatch match;

    if (hasFixture) {
        reply = htmlReply(fixture);
    } else if (path == QLatin1String("/")) {
        reply = htmlReply(DemoCatalog::homePage(account));
    } else if (path == QLatin1String("/robots.txt")) {
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = "User-agent: *\nDisallow: /apply\n";
    } else if (path == QLatin1String("/login")) {
        reply = request.post ? loginReply(request) : htmlReply(DemoCatalog::loginPage(QString()));
    } else if (path == QLatin1String("/list")) {
        reply = listReply(QStringLiteral("list"), request);
    } else if (path == QLatin1String("/cat/%1")) {
        // A category list base used as it is (sorted lists carry no category): the whole list.
        reply = listReply(QStringLiteral("list"), request);
    } else if (path.startsWith(QLatin1String("/cat/"))) {
        reply = listReply(path.mid(5), request);
    } else if ((match = itemPath.match(path)).hasMatch() && m_catalog.product(match.captured(1).toInt())) {
        const DemoProduct& product = *m_catalog.product(match.captured(1).toInt());
        reply = htmlReply(DemoCatalog::productPage(base(), product, caption(product.id), !account.isEmpty()));
    } else if ((match = imagePath.match(path)).hasMatch() && m_catalog.product(match.captured(1).toInt())) {
        reply.contentType = "image/png";
        reply.body = imagePng(match.captured(1).toInt());
    } else if (path == QLatin1String("/apply")) {
        reply = applyReply(request, account);
    } else if (path == QLatin1String("/admin/clicks")) {
        QJsonArray clicks;
        QMutexLocker lock(&m_mutex);
        for (auto it = m_clicks.cbegin(); it != m_clicks.cend(); ++it)
            clicks.append(
                QJsonObject {{"product", it.key().first}, {"account", it.key().second}, {"count", it.value()}});
        reply.contentType = "application/json";
        reply.body = QJsonDocument(clicks).toJson(QJsonDocument::Compact);
    } else if (path == QLatin1String("/admin/end-sessions")) {
        endAllSessions();
        reply.contentType = "application/json";
        reply.body = "{\"ended\":true}";
    } else if (path == QLatin1String("/slow")) {
        reply = htmlReply(DemoCatalog::simplePage(QStringLiteral("slow"), QStringLiteral("慢慢来的页面")));
        reply.headMs = boundedMs(request.query);
    } else if (path == QLatin1String("/silent")) {
        reply = htmlReply(DemoCatalog::simplePage(QStringLiteral("silent"), QStringLiteral("沉默之后的页面")));
        reply.silentMs = boundedMs(request.query);
    } else if (path == QLatin1String("/partial")) {
        reply = htmlReply(DemoCatalog::simplePage(QStringLiteral("partial"), QStringLiteral("前一半先到，后一半晚到")));
        reply.splitMs = boundedMs(request.query);
    } else if (path == QLatin1String("/zero")) {
        reply = htmlReply(QByteArray("abc\0def", 7));
    } else if (path == QLatin1String("/gbk")) {
        // "中文页面" in GBK: not UTF-8.
        reply = htmlReply(QByteArray("<html><body>\xD6\xD0\xCE\xC4\xD2\xB3\xC3\xE6</body></html>"));
        reply.contentType = "text/html; charset=gbk";
    } else if (path == QLatin1String("/redirect")) {
        reply = htmlReply(QByteArray("<html><body>moved</body></html>"), 302);
        reply.headers.append(qMakePair(QByteArray("Location"), QByteArray("/list")));
    } else if (path == QLatin1String("/goto")) {
        // A redirect to any address (?to=...), for example another server's login page.
        reply = htmlReply(QByteArray("<html><body>moved</body></html>"), 302);
        reply.headers.append(qMakePair(
            QByteArray("Location"), request.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8()));
    } else if (path == QLatin1String("/notimage.png")) {
        reply.contentType = "image/png";
        reply.body = "this is plain text, not a picture";
    } else {
        reply = htmlReply(DemoCatalog::simplePage(QStringLiteral("404"), QStringLiteral("没有这个页面")), 404);
    }
    applyFailure(reply, failure.failure, failure.options, request);
    if (delay > 0)
        reply.silentMs += delay;
    return reply;
}

void DemoSite::applyFailure(
    DemoReply& reply, Failure failure, const DemoFailureOptions& options, const DemoRequest& request)
{
    switch (failure) {
    case Failure::None:
        break;
    case Failure::Close:
        reply.close = true;
        break;
    case Failure::Silent:
        reply.never = true;
        break;
    case Failure::Empty:
        reply = htmlReply(QByteArray());
        break;
    case Failure::Error:
        reply = htmlReply(DemoCatalog::simplePage(QStringLiteral("500"), QStringLiteral("服务器出错了")), 500);
        break;
    case Failure::Status:
        reply = htmlReply(
            DemoCatalog::simplePage(QString::number(options.status), QStringLiteral("服务器忙，请稍后再试")),
            qBound(100, options.status, 599));
        break;
    case Failure::CutLength:
        reply.cutAt = reply.body.size() / 2;
        break;
    case Failure::CutNoLength:
        reply.cutAt = reply.body.size() / 2;
        reply.noLength = true;
        break;
    case Failure::Trickle:
        reply.pieceBytes = qMax(1, options.pieceBytes);
        reply.pieceMs = qMax(0, options.pieceMs);
        break;
    case Failure::RedirectLoop: {
        const QString query = request.query.query(QUrl::FullyEncoded);
        QByteArray self = QUrl(request.path).toEncoded(QUrl::FullyEncoded);
        if (!query.isEmpty())
            self += '?' + query.toUtf8();
        reply = htmlReply(QByteArray("<html><body>moved</body></html>"), 302);
        reply.headers.append(qMakePair(QByteArray("Location"), self));
        break;
    }
    case Failure::NoButton:
        // Every element that was a button keeps its text, under a class no driver looks for.
        reply.body.replace("btn-buy", "btn-none");
        break;
    case Failure::Garbage: {
        // The same bytes every time: a page that is no page, whatever a reader makes of it.
        QByteArray bytes("\x1f\x8b\x08 PK\x03\x04 %PDF-1.4 ");
        for (int i = 0; i < 2048; ++i)
            bytes += char((i * 131 + 7) % 256);
        reply = htmlReply(bytes);
        break;
    }
    }
}

// Switches of the fault modes, for the standalone program; answered only to this machine.
DemoReply DemoSite::adminReply(const DemoRequest& request)
{
    auto json = [](int status, const QByteArray& body) {
        DemoReply reply = htmlReply(body, status);
        reply.contentType = "application/json";
        return reply;
    };
    if (!request.local)
        return json(403, "{\"error\":\"only from this machine\"}");
    if (!request.post)
        return json(405, "{\"error\":\"POST only\"}");
    const QUrlQuery& q = request.query;
    // Only ever sets *ok to false, so one check after several calls catches a bad value in any of
    // them. A missing item gives the fallback without an error, even a negative one.
    auto number = [&q](const QString& key, int fallback, bool* ok) {
        if (!q.hasQueryItem(key))
            return fallback;
        bool good = false;
        const int value = q.queryItemValue(key).toInt(&good);
        if (!good || value < 0)
            *ok = false;
        return value;
    };
    bool ok = true;
    const QString what = request.path.mid(int(qstrlen("/_admin/")));
    const QString target = q.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded);
    if (what == QLatin1String("fault")) {
        Failure failure = Failure::None;
        DemoFailureOptions options;
        options.times = number(QStringLiteral("times"), 0, &ok);
        options.status = number(QStringLiteral("status"), 503, &ok);
        options.pieceBytes = number(QStringLiteral("piece-bytes"), options.pieceBytes, &ok);
        options.pieceMs = number(QStringLiteral("piece-ms"), options.pieceMs, &ok);
        // All values are checked before setFailure() is called, so a refused switch changes
        // nothing. The mode "none" is known and removes the rule.
        if (target.isEmpty() || !failureFromName(q.queryItemValue(QStringLiteral("mode")), &failure) || !ok)
            return json(400, "{\"error\":\"fault needs target and a known mode\"}");
        setFailure(target, failure, options);
    } else if (what == QLatin1String("delay")) {
        // The fallback of -1 makes a missing "ms" an error, while an explicit 0 is accepted and
        // takes the delay away.
        const int ms = number(QStringLiteral("ms"), -1, &ok);
        if (ms < 0 || !ok)
            return json(400, "{\"error\":\"delay needs ms\"}");
        if (target.isEmpty())
            setDelay(ms);
        else
            setAnswerDelay(target, ms);
    } else if (what == QLatin1String("down")) {
        // Used when no "how" is given; a name that is given must be a known one.
        Down how = Down::Refused;
        const int ms = number(QStringLiteral("ms"), -1, &ok);
        const QString howName = q.queryItemValue(QStringLiteral("how"));
        if (ms < 0 || !ok || (!howName.isEmpty() && !downFromName(howName, &how)))
            return json(400, "{\"error\":\"down needs ms and a known how\"}");
        // Runs at once in this thread. Closing the port leaves the connection of this request
        // open, so the answer below can still be sent.
        setDown(ms, how);
    } else if (what == QLatin1String("clear")) {
        setDelay(0);
        clearAnswerRules();
    } else {
        return json(404, "{\"error\":\"unknown switch\"}");
    }
    return json(200, "{\"ok\":true}");
}

// Builds one page of a list, filtered and sorted by the catalogue. An unknown code still gives a
// page with status 200, only with another heading.
DemoReply DemoSite::listReply(const QString& code, const DemoRequest& request)
{
    const QUrlQuery& q = request.query;
    const bool waiting = q.queryItemValue(QStringLiteral("type")) == QLatin1String("wait");
    const QString way = q.queryItemValue(QStringLiteral("way"));
    const QString order = q.queryItemValue(QStringLiteral("order"));
    // Without "p" the first page is meant; text that is no number becomes 0 and shows no products.
    const int page = q.hasQueryItem(QStringLiteral("p")) ? q.queryItemValue(QStringLiteral("p")).toInt() : 1;
    const QList<const DemoProduct*> all = m_catalog.list(code, way, order, waiting);
    const int perPage = DemoCatalog::kProductsPerPage;
    // Rounded up, then capped by the catalogue's page limit: at 20 per page 41 products need (41 +
    // 19) / 20 = 3 pages. Products beyond the limit appear on no page.
    const int pageCount = qMin(m_catalog.pageLimit(), int((all.size() + perPage - 1) / perPage));
    QList<const DemoProduct*> shown;
    // Pages count from 1, so page 3 at 20 per page starts at index 40. Outside the range the list
    // stays empty and the page is still served.
    if (page >= 1 && page <= pageCount)
        shown = all.mid((page - 1) * perPage, perPage);
    const int index = DemoCatalog::categoryCodes().indexOf(code);
    // Matched by position to DemoCatalog::categoryCodes(); a code added there needs its heading at
    // the same place here.
    static const QStringList headings = {"全部商品", "潮流女装", "美容护肤", "时尚配饰", "鞋子箱包", "精品男装",
        "数码家电", "美食特产", "家居日用", "母婴用品", "综合商品"};
    const QString heading = index >= 0 ? headings[index] : QStringLiteral("没有这个分类");
    return htmlReply(DemoCatalog::listPage(base(), heading, shown, page, pageCount));
}

// Answers a wrong login with the form and a message at status 200, and a right one with a cookie
// and a redirect to the home page.
DemoReply DemoSite::loginReply(const DemoRequest& request)
{
    const QUrlQuery form = parseForm(request.body);
    const QString name = decodeFormValue(form, QStringLiteral("name"));
    const QString pass = decodeFormValue(form, QStringLiteral("pass"));
    QString sid;
    {
        QMutexLocker lock(&m_mutex);
        // Logged before the check, so failed attempts count too; only the name is kept, not the
        // password.
        m_loginPosts << name;
        if (!name.isEmpty() && m_accounts.contains(name) && m_accounts.value(name) == pass) {
            // A new random id for each login, so one account can hold several sessions at the same
            // time.
            sid = QString::number(QRandomGenerator::system()->generate64(), 16);
            m_sessions.insert(sid, name);
            m_sessionStarts.insert(sid, m_clock.elapsed());
        }
    }
    if (sid.isEmpty())
        return htmlReply(DemoCatalog::loginPage(QStringLiteral("用户名或密码错误")));
    DemoReply reply = htmlReply(DemoCatalog::simplePage(QStringLiteral("登录成功"), QStringLiteral("登录成功")), 302);
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), "sid=" + sid.toLatin1() + "; HttpOnly; Path=/"));
    reply.headers.append(qMakePair(QByteArray("Location"), QByteArray("/")));
    return reply;
}

// Accepts the id from the form body or, for a GET, from the query. The login is checked first:
// without a session even an unknown product gives 403, not 404.
DemoReply DemoSite::applyReply(const DemoRequest& request, const QString& account)
{
    const QUrlQuery form = request.post ? parseForm(request.body) : request.query;
    const int id = form.queryItemValue(QStringLiteral("id")).toInt();
    if (account.isEmpty())
        return htmlReply(DemoCatalog::simplePage(QStringLiteral("请登录"), QStringLiteral("请先登录")), 403);
    if (!m_catalog.product(id))
        return htmlReply(DemoCatalog::simplePage(QStringLiteral("404"), QStringLiteral("没有这个商品")), 404);
    {
        QMutexLocker lock(&m_mutex);
        // The first click creates the entry at 0 and raises it to 1. Repeated clicks by the same
        // account are all counted, not refused.
        ++m_clicks[qMakePair(id, account)];
    }
    return htmlReply(QStringLiteral("已提交申请").toUtf8());
}

// Draws a small picture that depends only on the id and keeps it, so repeated requests get the
// same bytes. The lock is not held while drawing.
QByteArray DemoSite::imagePng(int id)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_images.contains(id))
            return m_images.value(id);
    }
    // Shapes only: text would need a GUI application object for its fonts.
    QImage image(120, 90, QImage::Format_RGB32);
    // Neighbouring ids get clearly different hues: id 10 gives 370 % 360 = 10. The circle takes
    // the hue opposite, here 190, so it stands out from the background.
    const QColor background = QColor::fromHsv((id * 37) % 360, 90, 240);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((id * 37 + 180) % 360, 200, 200));
    // Between 20 and 59 pixels, which fits the height of 90 around the centre at 60, 45.
    const int size = 20 + id % 40;
    painter.drawEllipse(QRect(60 - size / 2, 45 - size / 2, size, size));
    painter.setBrush(Qt::white);
    // Writes the lowest ten bits of the id as white marks along the bottom: id 5 has bits 0 and 2
    // and gets marks at x = 6 and x = 28. The tenth place ends at x = 113, inside the width of
    // 120.
    for (int bit = 0; bit < 10; ++bit) {
        if (id & (1 << bit))
            painter.drawRect(6 + bit * 11, 80, 8, 6);
    }
    // Painting must be finished before the image is saved.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QMutexLocker lock(&m_mutex);
    m_images.insert(id, png);
    return png;
}
