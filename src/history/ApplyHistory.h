#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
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

// The run history: one record per apply in the table tbApplyLog of the default database connection,
// beside the stored links. Every statement binds its values; failures come back as false or -1.
class ApplyHistoryStore
{
public:
    static QString tableName();
    // Kept when no setting says otherwise.
    static constexpr int kDefaultRetentionDays = 90;

    // Creates the table when it is missing.
    bool prepare() const;
    // False, with the database's reason in *error, when the record could not be written.
    bool add(const ApplyRecord& record, QString* error = nullptr) const;
    // Removes the records older than days before now; the number removed, or -1 on failure.
    int removeOlderThan(int days, const QDateTime& now) const;

    // Newest first. An invalid day or an empty state means no filter on it.
    QList<ApplyRecord> load(const QDate& day = QDate(), const QString& productState = QString()) const;
    // The days that have records, newest first, and the product states that occur.
    QList<QDate> days() const;
    QStringList productStates() const;
};

// Writes a run's records; a record that cannot be written is lost without stopping the run. The
// first loss of a run is logged and reported once through recordLost().
class ApplyHistoryRecorder : public QObject
{
    Q_OBJECT

public:
    explicit ApplyHistoryRecorder(const QString& tab, QObject* parent = nullptr);

    void beginRun();
    // Fills time, tab and (when empty) the logged-in account, and writes the record.
    bool record(ApplyRecord record);
    int lostInRun() const { return m_lostInRun; }

    static QString lostMessage();

signals:
    void recordLost(const QString& message);
    void recorded(const ApplyRecord& record);

private:
    QString m_tab;
    int m_lostInRun = 0;
};
