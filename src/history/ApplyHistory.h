#pragma once

#include "history/ApplyHistoryStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ApplyHistoryWriter;

// The run history's one owner: its own SQLite file, history.db, beside the stored links (WAL, so the
// tab reads while a run writes). It opens and closes the file, owns the writer thread, and every read
// goes through it, after the records still queued are written: what was recorded is what is read.
// The application has one (instance()); tests make their own.
class ApplyHistory : public QObject
{
    Q_OBJECT

public:
    using DayCount = ApplyHistoryStore::DayCount;
    using MoveProgress = ApplyHistoryStore::MoveProgress;
    using Snapshot = ApplyHistoryStore::Snapshot;

    // Kept when no setting says otherwise.
    static constexpr int kDefaultRetentionDays = 90;

    explicit ApplyHistory(QObject* parent = nullptr);
    // Closes the file: everything queued is written first.
    ~ApplyHistory() override;

    // The application's history: the first one made and still alive; made on first use, owned by the
    // application object, when start-up made none.
    static ApplyHistory* instance();

    static QString fileName();
    // history.db beside the file of the default connection (the stored links); empty when none is open.
    static QString pathBesideLinks();
    // Whether open() has old records to move from the stored links (a start that may take seconds).
    static bool hasRecordsToMove();

    // Opens (and creates) the file at path, closing another one first; true at once when it is open
    // there already. Private modes, WAL, the schema, then the move of records the stored links still
    // hold, told to progress as it goes. A file that SQLite calls damaged is set aside and a new one
    // started; any other trouble leaves it alone and the history unavailable.
    bool open(const QString& path, const MoveProgress& progress = MoveProgress());
    bool isOpen() const;
    QString path() const { return m_path; }
    // The records the last open() moved from the stored links.
    qint64 movedRecords() const { return m_moved; }
    // Where the last open() put a damaged file it replaced; empty when it found none.
    QString setAsidePath() const { return m_setAside; }
    // Whether another program holds the file's lock now (the records wait for it).
    bool isLocked() const { return m_locked; }
    // Writes everything queued, ends the writer and closes the file.
    void close();

    // The connection of the GUI thread (for what no reading method covers).
    QSqlDatabase database() const;

    // Queues the record for the writer; tag: who is told through failed() when it is lost; key:
    // non-zero (newKey()) for a record that update() rewrites later.
    void record(const ApplyRecord& record, quint64 tag, quint64 key = 0);
    // Rewrites the title, caption, account and pass of the record queued with `key`, once
    // (ApplyHistoryStore::update). A record written before the program ended is left as it was.
    void update(quint64 key, const ApplyRecord& record, quint64 tag);
    quint64 newKey() { return ++m_lastKey; }
    // Waits until everything queued so far is written or lost, and reports it. False on time-out.
    bool flush(int timeoutMs = 30000);
    // Removes the records older than days on the writer's thread, a slice at a time. Readers that
    // keep a snapshot of their own pin it first (aboutToRemove).
    void removeOlderThan(int days);
    // From removeOlderThan() until the writer has removed the last slice.
    bool isRemoving() const { return m_removing; }
    // Adds the sort indexes an older file lacks, on the writer's thread, one at a time.
    void addSortIndexes();

    // Reading: each one after the records queued so far are written.
    // Newest first. For small histories.
    QList<ApplyRecord> load(const QDate& day = QDate(), const QString& productState = QString());
    QList<QDate> days();
    QStringList productStates();
    qint64 count(const ApplyFilter& filter);
    QList<DayCount> dayCounts(const ApplyFilter& filter);
    // The count of the filter and the newest id, of one moment: the rows a paged view shows.
    Snapshot snapshot(const ApplyFilter& filter);
    // As ApplyHistoryStore::select. A scrollable one (the tab's model) has a connection of its own:
    // it keeps its snapshot while rows are left to fetch, and counts and new records are seen elsewhere.
    QSqlQuery select(const ApplyFilter& filter, const QString& orderBy, bool forwardOnly);

signals:
    // On the GUI thread.
    void written(const QList<ApplyRecord>& records);
    void failed(const QList<quint64>& tags, const QString& error);
    void pruned(int removed);
    // Before the first record is removed, on the GUI thread; connected directly, a reader of its own
    // pins what it shows before it returns.
    void aboutToRemove();
    // Before the file closes: readers of their own let go of it.
    void closing();
    // Another program holds the file's lock: records wait in memory; false when they went in.
    void lockChanged(bool locked);

private:
    ApplyHistoryStore readStore(const QString& connection);
    void reportUnwritten();

    const QString m_connection;
    const QString m_modelConnection;
    const QString m_writerConnection;
    QString m_path;
    qint64 m_moved = 0;
    QString m_setAside;
    bool m_locked = false;
    bool m_removing = false;
    ApplyHistoryWriter* m_writer = nullptr;
    // Tags of records that came while no file was open.
    QList<quint64> m_unwritten;
    quint64 m_lastKey = 0;
};

// Writes a run's records through the history; a record that cannot be written is lost without
// stopping the run. The first loss of a run is logged and reported once through recordLost(); a
// lock that holds the records back, and its end, are reported through recordsWaiting().
class ApplyHistoryRecorder : public QObject
{
    Q_OBJECT

public:
    // history: the application's when none is given.
    explicit ApplyHistoryRecorder(const QString& tab, QObject* parent = nullptr, ApplyHistory* history = nullptr);

    void beginRun();
    // Fills time, tab and (when empty) the logged-in account, and queues the record for writing.
    void record(ApplyRecord record);
    // The same for a record that is completed later by update() (an outage: written when it begins,
    // so that a program that is killed meanwhile leaves it). The key to update it with; 0 when lost.
    quint64 recordToComplete(ApplyRecord record);
    void update(quint64 key, ApplyRecord record);
    // Waits until the queued records are written; then lostInRun() and recordLost() tell.
    bool flush();
    int lostInRun() const { return m_lostInRun; }

    // error: the writer's (a lock has its own text).
    static QString lostMessage(const QString& error = QString());
    static QString waitingMessage();
    static QString unlockedMessage();

signals:
    void recordLost(const QString& message);
    void recordsWaiting(const QString& message);

private:
    void lost(const QList<quint64>& tags, const QString& error);
    void lockChanged(bool locked);
    quint64 tag() const { return (m_serial << 32) | m_run; }

    QPointer<ApplyHistory> m_history;
    QString m_tab;
    quint64 m_serial = 0;
    quint32 m_run = 0;
    int m_lostInRun = 0;
    bool m_waitSaid = false;
};
