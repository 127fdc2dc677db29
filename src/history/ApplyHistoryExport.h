#pragma once

#include "history/ApplyHistoryStore.h"

#include <QObject>
#include <QSemaphore>
#include <QString>

#include <atomic>

class QThread;

// One CSV export of the history on a thread with its own connection: reading, writing, the commit
// and its sync to disk all happen there, so the GUI thread stays free to show the progress. The
// thread runs at most two pages ahead of the progress the GUI thread has taken (acknowledge()),
// and commits only after the GUI has taken it all: a cancel made while the last progress is shown
// still leaves nothing behind.
class ApplyHistoryExport : public QObject
{
    Q_OBJECT

public:
    ApplyHistoryExport(const QString& historyPath, const ApplyFilter& filter, const QString& orderBy,
        const QString& path, QObject* parent = nullptr);
    // Cancels and waits for the thread.
    ~ApplyHistoryExport() override;

    void start();
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // After progress() has been handled.
    void acknowledge();

    // After finished().
    bool succeeded() const { return m_ok; }
    // Empty when cancelled.
    QString error() const { return m_error; }
    // The system's own text of a failed file (for the log).
    QString systemError() const { return m_systemError; }
    qint64 written() const { return m_written; }

signals:
    // Queued to the GUI thread.
    void progress(qint64 written);
    void finished();

private:
    void run();

    const QString m_historyPath;
    const ApplyFilter m_filter;
    const QString m_orderBy;
    const QString m_path;
    QThread* m_thread = nullptr;
    QSemaphore m_credits {2};
    std::atomic_bool m_cancelled {false};
    bool m_ok = false;
    QString m_error;
    QString m_systemError;
    qint64 m_written = 0;
};
