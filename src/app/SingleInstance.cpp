/*
 * Keeps one copy running and carries a later start's wish to see the window to it. The holder
 * takes the lock, then listens on a local socket; the later start connects, sends one line and
 * waits for one line back. A request is passed to the show handler, or remembered until
 * setShowHandler() supplies one.
 */
#include "app/SingleInstance.h"

#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QByteArray kShowWord = "show\n";
const QByteArray kShownWord = "shown\n";
// A later start waits this long for the holder, which may be inside a long wait of its own.
constexpr int kAskTimeoutMs = 5000;
// A connection that says nothing useful is closed after this.
constexpr int kCallTimeoutMs = 5000;

} // namespace

QString SingleInstance::lockFilePath() const
{
    QString folder = m_folder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

bool SingleInstance::acquire()
{
    if (!lock())
        return false;
    // Only after the lock: listen() removes whatever socket has the name, which would cut off a
    // live holder. If listening fails, the instance is still held.
    listen();
    return true;
}

void SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left at the name is a dead holder's.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName())) {
        // The program runs on; a later start then only leaves, as it did before.
        qDebug() << "single_instance_listen_failed" << serverName() << m_server->errorString();
        m_server.reset();
        return;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(socket)) {
                qDebug() << "single_instance_foreign_peer";
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // The socket is the timer's context, so the call is dropped if the socket is deleted
            // first.
            QTimer::singleShot(kCallTimeoutMs, socket, [socket] { socket->abort(); });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { answer(socket); });
            // Bytes that came before readyRead was connected may bring no further signal, so they
            // are read here.
            if (socket->bytesAvailable() > 0)
                answer(socket);
        }
    });
}

void SingleInstance::answer(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // A partial line may still grow: "sho" waits for the rest, but six bytes without a line
        // end cannot become the five-byte word.
        if (socket->bytesAvailable() > kShowWord.size())
            socket->abort();
        return;
    }
    if (socket->readLine(kShowWord.size() + 1) != kShowWord) {
        socket->abort();
        return;
    }
    socket->write(kShownWord);
    // Closes only after the pending reply has been written.
    socket->disconnectFromServer();
    qDebug() << "single_instance_show_asked";
    if (m_show)
        m_show();
    else
        m_showAsked = true;
}

void SingleInstance::setShowHandler(std::function<void()> show)
{
    m_show = std::move(show);
    if (m_show && m_showAsked) {
        // Cleared before the call so that the kept request is served only once; an empty handler
        // leaves it waiting.
        m_showAsked = false;
        m_show();
    }
}

bool SingleInstance::askHolderToShow()
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kAskTimeoutMs)) {
        qDebug() << "single_instance_holder_unreachable" << serverName() << socket.errorString();
        return false;
    }
    socket.write(kShowWord);
    QByteArray reply;
    // The reply may come in pieces, and each wait has the full time limit. A timeout or a closed
    // connection ends the loop, and the comparison below then rejects an incomplete reply.
    while (!reply.endsWith('\n') && socket.waitForReadyRead(kAskTimeoutMs))
        reply += socket.readAll();
    if (reply != kShownWord) {
        qDebug() << "single_instance_holder_silent" << serverName();
        return false;
    }
    return true;
}
