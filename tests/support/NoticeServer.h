/*
 * Runs a small HTTP server on the test's own event loop: accept() gives each connection its own
 * buffer, parse() looks there for a whole request, and a request found is recorded and then passed
 * to answer(). The answer in force is the one set when the request is complete. Nothing is
 * accepted or read unless the thread's events are processed, so a test has to wait with a running
 * event loop.
 */
#pragma once

// A phone-notice service for tests: plain HTTP on 127.0.0.1 that records every request and answers
// as told (200, 500, or never).

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class NoticeServer
{
public:
    enum class Answer { Ok, ServerError, Never };

    struct Request
    {
        QByteArray method;
        QByteArray target; // as sent: path and query, still percent-encoded
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QString path() const { return QUrl::fromPercentEncoding(target.left(target.indexOf('?'))); }
        // One query value, decoded as UTF-8.
        QString queryValue(const QString& key) const
        {
            // Everything after the first '?' is the query: for "/send?title=a%20b" the key "title"
            // gives "a b". Without a '?' or without the key the value is empty.
            const int at = target.indexOf('?');
            const QUrlQuery query(at < 0 ? QString() : QString::fromLatin1(target.mid(at + 1)));
            return query.queryItemValue(key, QUrl::FullyDecoded);
        }
    };

    NoticeServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        // Port 0 lets the system pick a free port, which base() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~NoticeServer()
    {
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
            socket->abort();
    }

    bool isListening() const { return m_server.isListening(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setAnswer(Answer answer) { m_answer = answer; }
    QList<Request> requests() const { return m_requests; }
    void clear() { m_requests.clear(); }
    // Ends the connections that were never answered.
    void dropWaiting()
    {
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
            socket->abort();
    }

    // A port of 127.0.0.1 where nobody listens (taken and given back at once).
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // dropWaiting() and the destructor find the sockets as children of the server.
            socket->setParent(&m_server);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                Request request;
                if (!parse(*buffer, &request))
                    return;
                buffer->clear();
                // Recorded before the answer goes out, so once a client has its answer, requests()
                // already holds the request.
                m_requests.append(request);
                answer(socket);
            });
        }
    }

    // A whole request (head and the body its Content-Length announces) is in `bytes`.
    static bool parse(const QByteArray& bytes, Request* request)
    {
        const int headEnd = bytes.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() < 2)
            return false;
        request->method = first.at(0);
        request->target = first.at(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request->headers.insert(
                    lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        // A missing or unreadable length counts as 0, so such a request is whole once its head is.
        const int length = request->headers.value("content-length", "0").toInt();
        // A head of "POST /a HTTP/1.1" and "Content-Length: 5" ends at 35, so the body starts at
        // 39 and the request is whole from 44 bytes on; until then the caller keeps the buffer and
        // tries again with the next bytes.
        if (bytes.size() - (headEnd + 4) < length)
            return false;
        request->body = bytes.mid(headEnd + 4, length);
        return true;
    }

    void answer(QTcpSocket* socket)
    {
        if (m_answer == Answer::Never)
            return;
        const QByteArray status = m_answer == Answer::Ok ? "200 OK" : "500 Internal Server Error";
        const QByteArray body = m_answer == Answer::Ok ? "{\"ok\":true}" : "oops";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes written above have gone out, which abort() would throw away.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Answer m_answer = Answer::Ok;
    QList<Request> m_requests;
};

Q_DECLARE_METATYPE(NoticeServer::Answer)
