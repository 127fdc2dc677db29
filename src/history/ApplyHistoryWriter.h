#pragma once

#include "history/ApplyHistory.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

class QThread;

// The one writer of the run history: a thread with its own connection that writes what is queued,
// everything waiting in one transaction, and removes old records in short slices between writes.
// A record waits at most for the write before it; a normal close writes everything still queued.
class ApplyHistoryWriter : public QObject
{
    Q_OBJECT

public:
    static ApplyHistoryWriter* instance();

    // The file to write to from now on (ApplyHistoryStore::openFile sets it).
    void setFile(const QString& path);
    // tag: who to tell when the record is lost (ApplyHistoryRecorder).
    void add(const ApplyRecord& record, quint64 tag);
    // Removes the records older than days, a slice at a time, while nothing else is waiting.
    void removeOlderThan(int days);
    // Waits until everything queued so far is written or lost, and reports it. False on time-out.
    bool flush(int timeoutMs = 30000);
    // Writes what is queued and ends the thread (at exit); later records are written at once.
    void stop();

    static constexpr int kPruneSlice = 2000;

signals:
    // Both come on the GUI thread.
    void written(const QList<ApplyRecord>& records);
    void failed(const QList<quint64>& tags, const QString& error);
    void pruned(int removed);

private:
    explicit ApplyHistoryWriter(QObject* parent = nullptr);
    void run();
    void deliver();

    struct Item
    {
        ApplyRecord record;
        quint64 tag = 0;
    };

    QThread* m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    QList<Item> m_queue;
    QString m_path;
    int m_pruneDays = 0;
    bool m_busy = false;
    bool m_stopping = false;
    // Results waiting for the GUI thread.
    QList<ApplyRecord> m_written;
    QList<quint64> m_lostTags;
    QString m_lostError;
    int m_pruned = 0;
    bool m_deliveryPosted = false;
};
