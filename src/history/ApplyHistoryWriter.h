#pragma once

#include "history/ApplyHistoryStore.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

class QThread;

// The writer of one open history file, owned by ApplyHistory: a thread with its own connection that
// writes what is queued, everything waiting in one transaction, and removes old records in short
// slices between writes. A record waits at most for the write before it; stop() writes everything
// still queued. While another program holds the file's lock the records wait (up to kMaxWaiting)
// and go in when it is free; only stop() during the lock, or more than that many, loses them.
class ApplyHistoryWriter : public QObject
{
    Q_OBJECT

public:
    // connection: the name of the thread's own connection to path.
    ApplyHistoryWriter(const QString& path, const QString& connection, QObject* parent = nullptr);
    ~ApplyHistoryWriter() override;

    // tag: who to tell when the record is lost (ApplyHistoryRecorder); key: non-zero for a record
    // that update() rewrites later. False after stop().
    bool add(const ApplyRecord& record, quint64 tag, quint64 key = 0);
    // Rewrites the record added with `key` once (ApplyHistoryStore::update), after everything queued
    // before it. False after stop().
    bool update(quint64 key, const ApplyRecord& record, quint64 tag);
    // Removes the records older than days, a slice at a time, while nothing else is waiting.
    void removeOlderThan(int days);
    // Adds the missing sort indexes, one at a time while nothing else is waiting. Building one is
    // not counted as busy: flush() does not wait for it unless records came meanwhile.
    void addSortIndexes();
    // Waits until everything queued so far is written, lost, or held by another program's lock, and
    // reports it. False on time-out.
    bool flush(int timeoutMs = 30000);
    // Writes what is queued, ends the thread and reports the last results.
    void stop();

    static constexpr int kPruneSlice = 2000;
    // Records kept while the file is locked; those beyond are lost.
    static constexpr int kMaxWaiting = 20000;
    // How long a write waits for the lock, and the pause before it tries again.
    static constexpr int kBusyTimeoutMs = 1000;
    // The writer's page cache (SQLite's default is 2 MB per connection). An append touches a path
    // through each of the sixteen indexes: 256 KB holds them, and is full after a few hundred records,
    // so the program's memory stays flat through a run (512 KB went on filling for thousands).
    static constexpr int kCacheKb = 256;
    static constexpr int kRetryMs = 1000;

    // Whether an error text of SQLite says another connection holds the lock.
    static bool isLockError(const QString& error);

signals:
    // They come on the GUI thread.
    void written(const QList<ApplyRecord>& records);
    void failed(const QList<quint64>& tags, const QString& error);
    void pruned(int removed);
    // The last slice of a removal is done (or the file could not be opened for it).
    void removalEnded();
    // Another program holds the file's lock (the records wait), or no longer does.
    void lockChanged(bool locked, const QString& error);

private:
    void writeWhatComes();
    void deliver();

    struct Item
    {
        ApplyRecord record;
        quint64 tag = 0;
        quint64 key = 0;
        bool update = false;
    };
    // Writes the batch's new records in one transaction, then its updates.
    bool write(const ApplyHistoryStore& store, const QList<Item>& batch, QList<ApplyRecord>* added, QString* error);

    QThread* m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    QList<Item> m_queue;
    const QString m_path;
    const QString m_connection;
    int m_pruneDays = 0;
    bool m_indexesWanted = false;
    bool m_busy = false;
    bool m_stopping = false;
    // Results waiting for the GUI thread.
    QList<ApplyRecord> m_written;
    QList<quint64> m_lostTags;
    QString m_lostError;
    int m_pruned = 0;
    bool m_removalEnded = false;
    bool m_deliveryPosted = false;
    bool m_locked = false;
    bool m_lockReported = false;
    QString m_lockError;
    QHash<quint64, qint64> m_keptIds; // key -> id of the records to update; the writer thread's
};
