/*
 * Answers page requests on one thread that sleeps until there is a new path, a request or the stop
 * flag. The other side changes this state under m_mutex and wakes the thread; the thread takes its
 * work under the lock and runs the SQL outside it, so asking for a page does not wait for a read.
 * The connection is opened, used and closed on that thread, as Qt requires.
 */
#include "history/ApplyHistoryPageReader.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace {

int g_readerSerial = 0;

void closeConnection(const QString& connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    // The false keeps a closed connection from being opened just to close it. The temporary object
    // is gone before the removal, which needs the connection unused.
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

ApplyHistoryPageReader::ApplyHistoryPageReader(QObject* parent)
    : QObject(parent)
    , m_connection(QStringLiteral("korvel_history_pages_%1").arg(++g_readerSerial))
{
    m_thread = QThread::create([this] { readWhatComes(); });
    m_thread->setObjectName(QStringLiteral("history pages"));
    m_thread->start();
}

ApplyHistoryPageReader::~ApplyHistoryPageReader()
{
    {
        // Set under the lock, so the thread cannot miss the wake between its check and its wait.
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_wake.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
}

void ApplyHistoryPageReader::setPath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    if (path == m_path)
        return;
    m_path = path;
    m_pathChanged = true;
    m_queue.clear();
    m_wake.wakeAll();
}

void ApplyHistoryPageReader::setGeneration(quint64 generation)
{
    QMutexLocker lock(&m_mutex);
    m_generation = generation;
    m_queue.removeIf([generation](const Request& each) { return each.generation != generation; });
}

void ApplyHistoryPageReader::request(quint64 generation, int page, const ApplyHistoryStore::PageQuery& query)
{
    QMutexLocker lock(&m_mutex);
    if (generation != m_generation)
        return;
    m_queue.append(Request {generation, page, query});
    m_wake.wakeAll();
}

void ApplyHistoryPageReader::readWhatComes()
{
    QString path;
    for (;;) {
        Request next;
        bool reopen = false;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.isEmpty() && !m_pathChanged && !m_stopping)
                m_wake.wait(&m_mutex);
            if (m_stopping)
                break;
            // A new path goes before the requests, so pages queued after setPath() are read from
            // the new file.
            if (m_pathChanged) {
                m_pathChanged = false;
                reopen = true;
                path = m_path;
            } else {
                next = m_queue.takeLast();
            }
        }
        if (reopen) {
            closeConnection(m_connection);
            if (path.isEmpty())
                continue;
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(path);
            if (!db.open())
                qDebug() << "apply_log_pages_open_fail" << path;
            // Reads only: the writer and the start-up own the schema and the records.
            QSqlQuery(db).exec(QStringLiteral("pragma query_only = 1"));
            continue;
        }
        QList<ApplyRecord> rows;
        if (QSqlDatabase::contains(m_connection))
            rows = ApplyHistoryStore(QSqlDatabase::database(m_connection, false)).page(next.query);
        // Sent even when there is no connection or the read failed, with no rows then, so that the
        // model can take the page off its requested ones.
        emit pageRead(next.generation, next.page, rows);
    }
    closeConnection(m_connection);
}
