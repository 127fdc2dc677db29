#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

// One apply as the run history keeps it.
struct ApplyRecord
{
    qint64 id = -1;
    QDateTime time; // when the result came back
    QString account; // the site account that applied
    QString tab; // "枚举抢购" or "自定义抢购"
    QString link; // the product link
    QString title; // the product title from the row
    QString caption; // the apply button's caption as read ("" when none was read)
    QString applyState; // the application state written ("" when the row kept its states)
    QString productState; // the product state written
    int pass = 0;
};

// What the tab shows: an invalid day or an empty state means no filter on it.
struct ApplyFilter
{
    QDate day;
    QString productState;
};

// The run history: one record per apply in the table tbApplyLog of its own SQLite file, history.db,
// beside the stored links (WAL, so the tab reads while a run writes). A trigger-kept table of counts
// per day and product state answers the day list, the state list, the count and the chart without
// reading the records. Every statement binds its values; failures come back as false or -1.
class ApplyHistoryStore
{
public:
    // Kept when no setting says otherwise.
    static constexpr int kDefaultRetentionDays = 90;

    static QString tableName();
    static QString fileName();
    // The connection of the GUI thread; the writer has its own.
    static QString connectionName();

    // Works on the GUI thread's connection, or on the named one (the writer's).
    explicit ApplyHistoryStore(const QString& connection = connectionName());

    // Opens the history beside the file of the default connection (the stored links), unless it is
    // open there already. Records the links file still holds are moved over first.
    bool prepare() const;
    // Opens (and creates) the history file: private modes, WAL, the schema, the move of old records.
    // A file that SQLite calls damaged is set aside and a new one started; any other trouble leaves
    // it alone and the history unavailable.
    static bool openFile(const QString& path);
    static QString openFilePath();
    static void close();

    QSqlDatabase database() const;
    // Makes the tables when missing, on any connection (the writer's first use of a new file).
    bool createSchema() const;

    // False, with the database's reason in *error, when the record could not be written.
    bool add(const ApplyRecord& record, QString* error = nullptr) const;
    // All of them in one transaction; the ids are filled in. False (nothing written) on failure.
    bool addAll(QList<ApplyRecord>& records, QString* error = nullptr) const;
    // Removes the records older than days before now, at most limit of them (all when negative);
    // the number removed, or -1 on failure.
    int removeOlderThan(int days, const QDateTime& now, int limit = -1) const;

    // Newest first, after the records still queued for writing are written. For small histories.
    QList<ApplyRecord> load(const QDate& day = QDate(), const QString& productState = QString()) const;
    // The days that have records, newest first, and the product states that occur.
    QList<QDate> days() const;
    QStringList productStates() const;
    qint64 count(const ApplyFilter& filter) const;

    struct DayCount
    {
        QDate day;
        QString productState;
        qint64 count = 0;
    };
    // Records per day and product state, oldest day first.
    QList<DayCount> dayCounts(const ApplyFilter& filter) const;

    // The shown columns in the tab's order, for the filter and ordered by orderBy (SQL, trusted).
    // Executed; forward-only for a stream (export), scrollable for a model (on a connection of its
    // own, whose snapshot lasts as long as the statement).
    QSqlQuery select(const ApplyFilter& filter, const QString& orderBy, bool forwardOnly) const;
    static QString defaultOrder();
    static ApplyRecord recordFrom(const QSqlQuery& query);
    static ApplyRecord recordFrom(const QSqlRecord& row);

private:
    QString m_connection;
};

// Writes a run's records; a record that cannot be written is lost without stopping the run. The
// records go to the writer thread, so a slow disk never holds the run up; the first loss of a run
// is logged and reported once through recordLost().
class ApplyHistoryRecorder : public QObject
{
    Q_OBJECT

public:
    explicit ApplyHistoryRecorder(const QString& tab, QObject* parent = nullptr);

    void beginRun();
    // Fills time, tab and (when empty) the logged-in account, and queues the record for writing.
    void record(ApplyRecord record);
    // Waits until this process's queued records are written; then lostInRun() and recordLost() tell.
    bool flush();
    int lostInRun() const { return m_lostInRun; }

    static QString lostMessage();

signals:
    void recordLost(const QString& message);

private:
    void lost(const QList<quint64>& tags, const QString& error);

    QString m_tab;
    quint64 m_serial = 0;
    quint32 m_run = 0;
    int m_lostInRun = 0;
};
