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
};
