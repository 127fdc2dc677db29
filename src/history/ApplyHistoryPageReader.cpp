/*
 * Runs a worker thread that reads history pages over an SQLite connection of its own and hands
 * them back by signals. Calls from outside change the path, generation, queue and pin wish under
 * m_mutex and wake the thread. readWhatComes() then takes one piece of work at a time, in the
 * order stop, new path, pin, page, and does it with the mutex free. The connection and the Pin are
 * opened, used and closed on that thread alone. setGeneration() has to come before the requests of
 * that generation, or they are ignored.
 */
#include "history/ApplyHistoryPageReader.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace {

// Qt keeps connections by name for the whole process, so the number gives each reader a name of
// its own.
int g_readerSerial = 0;

// Must run on the thread that opened the connection. The handle used for close() is a temporary,
// gone by the next statement, since removeDatabase() wants no handle left in use.
void closeConnection(const QString& connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

// The read transaction of a pinned snapshot: in WAL, a reader sees the file as it was when its
// transaction first read, whatever is committed after.
class Pin
{
public:
    explicit Pin(const QString& connection)
        : m_connection(connection)
    { }

    bool held() const { return m_held; }
    quint64 generation() const { return m_generation; }

    void take(quint64 generation)
    {
        release();
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (!db.isOpen() || !db.transaction())
            return;
        // A plain begin takes no snapshot yet; this read does. What it counts does not matter.
        QSqlQuery read(db);
        m_held = read.exec(QStringLiteral("select count(*) from sqlite_master")) && read.next();
        if (!m_held) {
            qDebug() << "apply_log_pages_pin_fail";
            db.rollback();
            return;
        }
        m_generation = generation;
    }

    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        QSqlDatabase::database(m_connection, false).rollback();
    }

private:
    const QString m_connection;
    bool m_held = false;
    quint64 m_generation = 0;
};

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
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_wake.wakeAll();
        m_pinned.wakeAll();
    }
    // Waits with the mutex free: the thread needs it to see m_stopping.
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
    // A page already off the queue is still read and emitted with its old generation, so a
    // receiver has to compare the number.
    m_queue.removeIf([generation](const Request& each) { return each.generation != generation; });
}

void ApplyHistoryPageReader::request(quint64 generation, int page, const ApplyHistoryStore::PageQuery& query)
{
    QMutexLocker lock(&m_mutex);
    if (generation != m_generation)
        return;
    m_queue.append(Request {generation, page, query, false});
    m_wake.wakeAll();
}

void ApplyHistoryPageReader::requestPinnedSnapshot(quint64 generation, const ApplyHistoryStore::PageQuery& query)
{
    QMutexLocker lock(&m_mutex);
    if (generation != m_generation)
        return;
    m_queue.append(Request {generation, 0, query, true});
    m_wake.wakeAll();
}

void ApplyHistoryPageReader::pin()
{
    QMutexLocker lock(&m_mutex);
    if (m_path.isEmpty() || m_stopping)
        return;
    m_pinWanted = true;
    m_wake.wakeAll();
    // One deadline for the whole wait, so wake-ups do not extend it. When it passes, m_pinWanted
    // stays set and the thread still takes the pin before its next page.
    QDeadlineTimer deadline(kPinWaitMs);
    while (m_pinWanted && !m_stopping) {
        if (!m_pinned.wait(&m_mutex, deadline)) {
            qDebug() << "apply_log_pages_pin_late";
            return;
        }
    }
}

void ApplyHistoryPageReader::readWhatComes()
{
    QString path;
    Pin pin(m_connection);
    for (;;) {
        Request next;
        bool reopen = false;
        bool pinNow = false;
        quint64 generation = 0;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.isEmpty() && !m_pathChanged && !m_pinWanted && !m_stopping)
                m_wake.wait(&m_mutex);
            if (m_stopping)
                break;
            generation = m_generation;
            if (m_pathChanged) {
                m_pathChanged = false;
                reopen = true;
                path = m_path;
            } else if (m_pinWanted) {
                pinNow = true;
            } else {
                next = m_queue.takeLast();
            }
        }
        if (reopen) {
            pin.release();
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
        if (pinNow) {
            // A pin already held for this generation is kept: taking it again would move it to a
            // later state of the file.
            if (!pin.held() || pin.generation() != generation)
                pin.take(generation);
            QMutexLocker lock(&m_mutex);
            // Ends the wait in pin() whether or not a transaction could be had.
            m_pinWanted = false;
            m_pinned.wakeAll();
            continue;
        }
        // Another generation than the pinned one: its snapshot is not shown any more.
        if (pin.held() && (next.snapshot || pin.generation() != next.generation))
            pin.release();
        // There is no connection while the path is empty; the empty page still answers the
        // request.
        if (!QSqlDatabase::contains(m_connection)) {
            emit pageRead(next.generation, next.page, {});
            continue;
        }
        const ApplyHistoryStore store(QSqlDatabase::database(m_connection, false));
        if (next.snapshot) {
            pin.take(next.generation);
            const ApplyHistoryStore::Snapshot snapshot = store.snapshot(next.query.filter);
            emit snapshotTaken(next.generation, snapshot.count, snapshot.maxId);
            // Count and newest id are known only now, so they are filled in here; a limit of 100
            // with 30 records becomes 30.
            next.query.maxId = snapshot.maxId;
            next.query.total = snapshot.count;
            next.query.limit = int(qMin<qint64>(next.query.limit, snapshot.count));
        }
        emit pageRead(next.generation, next.page, store.page(next.query));
    }
    pin.release();
    closeConnection(m_connection);
}
