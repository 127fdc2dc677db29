#pragma once

#include "history/ApplyHistoryStore.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

class QThread;

// Reads pages of the history for a paged view on a thread with its own connection, so that no page
// is read on the GUI thread. The page asked for last is read first (the one the user looks at
// now); pages of an older generation (another filter or order) are dropped unread.
//
// A pinned snapshot is read inside one read transaction of the reader's connection, so that records
// removed meanwhile (the removal of old records) are still read where the snapshot had them. It is
// held only while it is the one shown: the next generation lets it go.
class ApplyHistoryPageReader : public QObject
{
    Q_OBJECT

public:
    explicit ApplyHistoryPageReader(QObject* parent = nullptr);
    // Ends the thread after the page it is reading.
    ~ApplyHistoryPageReader() override;

    // The file to read; empty closes the connection. Pages asked for before are dropped.
    void setPath(const QString& path);
    QString path() const { return m_path; }
    // Drops the pages asked for with another generation.
    void setGeneration(quint64 generation);
    void request(quint64 generation, int page, const ApplyHistoryStore::PageQuery& query);
    // Takes the snapshot itself, pinned: its count and newest id come through snapshotTaken(), then
    // its first page (query's offset and limit) through pageRead().
    void requestPinnedSnapshot(quint64 generation, const ApplyHistoryStore::PageQuery& query);
    // Pins what the current generation reads from now on; waits until it is pinned (a page being
    // read is finished first). Nothing is removed between the generation's snapshot and this call.
    void pin();

    static constexpr int kPinWaitMs = 5000;

signals:
    // On the thread of the reader object.
    void snapshotTaken(quint64 generation, qint64 count, qint64 maxId);
    void pageRead(quint64 generation, int page, const QList<ApplyRecord>& rows);

private:
    void readWhatComes();

    struct Request
    {
        quint64 generation = 0;
        int page = 0;
        ApplyHistoryStore::PageQuery query;
        bool snapshot = false;
    };

    QThread* m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_pinned;
    QList<Request> m_queue;
    QString m_path;
    quint64 m_generation = 0;
    bool m_pathChanged = false;
    bool m_pinWanted = false;
    bool m_stopping = false;
    const QString m_connection;
};
