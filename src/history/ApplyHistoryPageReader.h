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

signals:
    // On the thread of the reader object.
    void pageRead(quint64 generation, int page, const QList<ApplyRecord>& rows);

private:
    void readWhatComes();

    struct Request
    {
        quint64 generation = 0;
        int page = 0;
        ApplyHistoryStore::PageQuery query;
    };

    QThread* m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QList<Request> m_queue;
    QString m_path;
    quint64 m_generation = 0;
    bool m_pathChanged = false;
    bool m_stopping = false;
    const QString m_connection;
};
