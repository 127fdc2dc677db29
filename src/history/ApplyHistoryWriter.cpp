#include "history/ApplyHistoryWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <utility>

namespace {

// Opens the writer's connection on the file (on the writer's thread); closed when path is empty.
bool reopen(const QString& connection, const QString& path)
{
    if (QSqlDatabase::contains(connection)) {
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }
    if (path.isEmpty())
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // Short: while another program holds the lock the writer tries again itself, and a read waits
    // for no longer than one try.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ApplyHistoryWriter::kBusyTimeoutMs));
    if (!db.open()) {
        qDebug() << "apply_log_writer_open_fail" << path;
        return false;
    }
    // Per connection: a commit in WAL waits for no disk flush; a crash loses at most the last ones.
    QSqlQuery(db).exec(QStringLiteral("pragma synchronous = normal"));
    // Appends touch the last pages of the table and a path through each index: a small page cache
    // serves them, and the program's memory stays flat as the file grows through a year of runs.
    QSqlQuery(db).exec(QStringLiteral("pragma cache_size = -%1").arg(ApplyHistoryWriter::kCacheKb));
    return true;
}

} // namespace

ApplyHistoryWriter::ApplyHistoryWriter(const QString& path, const QString& connection, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_connection(connection)
{
    // Started from the body, when every member the thread reads is already initialised.
    m_thread = QThread::create([this] { writeWhatComes(); });
    m_thread->setObjectName(QStringLiteral("history writer"));
    m_thread->start();
}

ApplyHistoryWriter::~ApplyHistoryWriter()
{
    stop();
}

bool ApplyHistoryWriter::add(const ApplyRecord& record, quint64 tag, quint64 key)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopping)
        return false;
    m_queue.append(Item {record, tag, key, false});
    m_wake.wakeOne();
    return true;
}

bool ApplyHistoryWriter::update(quint64 key, const ApplyRecord& record, quint64 tag)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopping)
        return false;
    m_queue.append(Item {record, tag, key, true});
    m_wake.wakeOne();
    return true;
}

bool ApplyHistoryWriter::write(
    const ApplyHistoryStore& store, const QList<Item>& batch, QList<ApplyRecord>* added, QString* error)
{
    QList<const Item*> adds;
    for (const Item& item : batch) {
        if (!item.update) {
            adds.append(&item);
            added->append(item.record);
        }
    }
    if (!added->isEmpty() && !store.addAll(*added, error))
        return false;
    for (int i = 0; i < adds.size(); ++i) {
        if (adds.at(i)->key != 0)
            m_keptIds.insert(adds.at(i)->key, added->at(i).id);
    }
    // An update follows its record: in this batch or an earlier one, whose id is kept by now.
    for (const Item& item : batch) {
        if (!item.update)
            continue;
        const qint64 id = m_keptIds.contains(item.key) ? m_keptIds.take(item.key) : -1;
        QString why;
        if (id < 0 || !store.update(id, item.record, &why))
            qDebug() << "apply_log_update_fail" << id << why;
    }
    return true;
}

void ApplyHistoryWriter::removeOlderThan(int days)
{
    QMutexLocker lock(&m_mutex);
    // At least 1, because 0 in m_pruneDays means that no pruning is wanted. A later call replaces
    // the age still pending.
    m_pruneDays = qMax(1, days);
    m_wake.wakeOne();
}

void ApplyHistoryWriter::addSortIndexes()
{
    QMutexLocker lock(&m_mutex);
    m_indexesWanted = true;
    m_wake.wakeOne();
}

// Emits the waiting signals itself, before it returns, so the caller needs no event loop turn to
// see them. True does not mean that everything was written: a lock or a stop also ends the wait.
bool ApplyHistoryWriter::flush(int timeoutMs)
{
    bool done = true;
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(timeoutMs);
        // m_busy covers the batch that has already left m_queue but is not finished.
        while ((!m_queue.isEmpty() || m_busy) && !m_stopping && !m_locked) {
            if (!m_idle.wait(&m_mutex, deadline)) {
                done = false;
                break;
            }
        }
    }
    deliver();
    return done;
}

void ApplyHistoryWriter::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        m_wake.wakeAll();
    }
    // Waited for outside the mutex, which the thread needs to finish its last rounds.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Nothing is posted to deliver any more once the thread has ended.
    deliver();
}

void ApplyHistoryWriter::writeWhatComes()
{
    const bool open = reopen(m_connection, m_path);
    for (;;) {
        QList<Item> batch;
        int pruneDays = 0;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.isEmpty() && m_pruneDays == 0 && !m_indexesWanted && !m_stopping)
                m_wake.wait(&m_mutex);
            if (m_queue.isEmpty() && m_stopping)
                break;
            batch.swap(m_queue);
            pruneDays = batch.isEmpty() ? m_pruneDays : 0;
            m_busy = !batch.isEmpty() || pruneDays > 0;
        }
        const ApplyHistoryStore store(QSqlDatabase::database(m_connection, false));
        if (batch.isEmpty() && pruneDays == 0) {
            // Last in line: one index of an older file, then the queue is looked at again.
            const QString index = open ? store.missingSortIndex() : QString();
            if (!index.isEmpty()) {
                qDebug() << "apply_log_index" << index;
                store.createSortIndex(index);
            }
            QMutexLocker lock(&m_mutex);
            if (index.isEmpty() || store.missingSortIndex() == index)
                m_indexesWanted = false;
            continue;
        }
        QList<ApplyRecord> records;
        QString error;
        bool written = false;
        int removed = 0;
        if (!batch.isEmpty()) {
            written = open && write(store, batch, &records, &error);
            if (!open && error.isEmpty())
                error = QStringLiteral("no history file");
        } else if (open) {
            removed = store.removeOlderThan(pruneDays, QDateTime::currentDateTime(), kPruneSlice);
        }

        QMutexLocker lock(&m_mutex);
        const bool held = !batch.isEmpty() && !written && open && isLockError(error);
        if (held && !m_stopping) {
            // Back to the front, in their order; the newest beyond the bound are lost.
            batch += m_queue;
            m_queue.swap(batch);
            while (m_queue.size() > kMaxWaiting)
                m_lostTags.append(m_queue.takeLast().tag);
            if (m_lostTags.size() > 0)
                m_lostError = error;
            m_locked = true;
            m_lockError = error;
        } else if (!batch.isEmpty()) {
            m_locked = false;
            if (written) {
                m_written += records;
            } else {
                for (const Item& item : qAsConst(batch))
                    m_lostTags.append(item.tag);
                m_lostError = error;
            }
        } else if (m_pruneDays == pruneDays && (removed < kPruneSlice || !open)) {
            m_pruneDays = 0;
            m_removalEnded = true;
        }
        if (removed > 0)
            m_pruned += removed;
        m_busy = false;
        m_idle.wakeAll();
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(
                this, [this] { deliver(); }, Qt::QueuedConnection);
        }
        if (held && !m_stopping) {
            // A pause before the next try; new records do not cut it short, stop() does.
            QDeadlineTimer pause(kRetryMs);
            while (!m_stopping && !pause.hasExpired())
                m_wake.wait(&m_mutex, pause);
        }
    }
    reopen(m_connection, QString());
    QMutexLocker lock(&m_mutex);
    m_idle.wakeAll();
}

bool ApplyHistoryWriter::isLockError(const QString& error)
{
    // SQLITE_BUSY ("database is locked") and SQLITE_LOCKED ("database table is locked").
    return error.contains(QLatin1String("is locked"));
}

void ApplyHistoryWriter::deliver()
{
    QList<ApplyRecord> written;
    QList<quint64> lostTags;
    QString error;
    int pruned = 0;
    bool removalEnded = false;
    bool lockChange = false;
    bool locked = false;
    QString lockError;
    {
        QMutexLocker lock(&m_mutex);
        lockChange = m_locked != m_lockReported;
        locked = m_lockReported = m_locked;
        lockError = m_lockError;
        m_deliveryPosted = false;
        written.swap(m_written);
        lostTags.swap(m_lostTags);
        error = m_lostError;
        pruned = m_pruned;
        m_pruned = 0;
        removalEnded = std::exchange(m_removalEnded, false);
    }
    if (lockChange) {
        qDebug() << (locked ? "apply_log_locked" : "apply_log_unlocked") << lockError;
        emit lockChanged(locked, lockError);
    }
    if (!lostTags.isEmpty())
        emit failed(lostTags, error);
    if (!written.isEmpty())
        emit this->written(written);
    if (pruned > 0) {
        qDebug() << "apply_log_pruned" << pruned;
        emit this->pruned(pruned);
    }
    if (removalEnded)
        emit this->removalEnded();
}
