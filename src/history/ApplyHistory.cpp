/*
 * Keeps the apply records in an SQLite file of their own, written through one ApplyHistoryWriter
 * on its own connection and read through two more on the same path. A recorder stamps a record
 * with its tab and passes it on with a tag; tags whose records could not be written come back
 * through the failed signal, and each recorder counts its own. Reading flushes first, so it waits
 * for the queued records. Nothing is stored until open has succeeded, and close ends the writer
 * before it removes the reading connections.
 */
#include "history/ApplyHistory.h"

#include "history/ApplyHistoryWriter.h"
#include "kit/AppServices.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"
#include "kit/SqliteFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSqlError>

#include <algorithm>
#include <utility>

namespace {

const QString kFileName = QStringLiteral("history.db");
ApplyHistory* g_instance = nullptr;
// Qt keeps connections in one process-wide table by name, and adding a name again replaces the
// earlier one, so each object needs its own. Serial 1 gives korvel_history_1,
// korvel_history_1_model and korvel_history_1_writer.
int g_historySerial = 0;

QSqlDatabase linksDatabase()
{
    // False keeps Qt from opening the links database as a side effect of asking for it.
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

// At the application object's end, before its children go: the writer is still free to finish.
void closeInstance()
{
    if (g_instance)
        g_instance->close();
}

} // namespace

ApplyHistory::ApplyHistory(QObject* parent)
    : QObject(parent)
    , m_connection(QStringLiteral("korvel_history_%1").arg(++g_historySerial))
    , m_modelConnection(m_connection + QStringLiteral("_model"))
    , m_writerConnection(m_connection + QStringLiteral("_writer"))
{
    // The first object becomes the shared one; another made while it lives works on its own and
    // does not replace it.
    if (!g_instance)
        g_instance = this;
    // A post routine stays registered for the whole process, so it is added once however many
    // objects are made. It looks up g_instance when it runs, not now.
    static bool postRoutine = false;
    if (!postRoutine) {
        postRoutine = true;
        qAddPostRoutine(closeInstance);
    }
    // Whatever way the program ends, the queued records are written first.
    QPointer<ApplyHistory> self(this);
    AppShutdown::addLastStep([self] {
        if (self)
            self->close();
    });
}

ApplyHistory::~ApplyHistory()
{
    close();
    if (g_instance == this)
        g_instance = nullptr;
}

ApplyHistory* ApplyHistory::instance()
{
    // The constructor sets g_instance itself, which is why the new object is not assigned here.
    if (!g_instance)
        AppServices::adopt(new ApplyHistory);
    return g_instance;
}

QString ApplyHistory::fileName()
{
    return kFileName;
}

QString ApplyHistory::pathBesideLinks()
{
    // Empty when no links database is set up; open takes the empty path as a failure. Links at
    // /data/a.db give /data/history.db.
    const QString links = linksDatabase().databaseName();
    if (links.isEmpty())
        return QString();
    return QFileInfo(links).absolutePath() + QLatin1Char('/') + kFileName;
}

bool ApplyHistory::hasRecordsToMove()
{
    return ApplyHistoryStore::hasOldRecords(linksDatabase());
}

bool ApplyHistory::isOpen() const
{
    // The path is set only once open has got through schema and move, so a half-opened file does
    // not count as open.
    return !m_path.isEmpty();
}

QSqlDatabase ApplyHistory::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool ApplyHistory::open(const QString& path, const MoveProgress& progress)
{
    // The same path keeps the running writer and its queue. The texts are compared, so another
    // spelling of the same file closes and reopens it.
    if (!path.isEmpty() && path == m_path)
        return true;
    close();
    m_setAside.clear();
    if (path.isEmpty())
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    SqliteFile::keepPrivate(path);
    db.setDatabaseName(path);
    if (!db.open()) {
        qDebug() << "apply_log_open_fail" << path << db.lastError().text();
        // The connection stays registered after a failure; the close at the start of the next open
        // removes it.
        return false;
    }
    // The records are not read here: a year of them must not slow the start.
    QString detail;
    const SqliteFile::Trouble trouble = SqliteFile::check(db, false, &detail);
    // Only a damaged file is moved away, and it is closed before that. Opening the same path again
    // then creates an empty one. With any other trouble the file stays where it is and the history
    // stays closed.
    if (trouble == SqliteFile::Trouble::Damaged) {
        db.close();
        const QString aside = SqliteFile::setAside(path);
        qDebug() << "apply_log_damaged" << path << aside << detail;
        m_setAside = aside;
        SqliteFile::keepPrivate(path);
        if (aside.isEmpty() || !db.open())
            return false;
    } else if (trouble != SqliteFile::Trouble::None) {
        qDebug() << "apply_log_unusable" << path << detail;
        db.close();
        return false;
    }
    QSqlQuery pragma(db);
    // WAL lets the reading connections go on while the writer commits. The mode is stored in the
    // file, so connections opened later use it too.
    pragma.exec(QStringLiteral("pragma journal_mode = wal"));
    pragma.exec(QStringLiteral("pragma synchronous = normal"));
    const ApplyHistoryStore store(db);
    if (!store.createSchema()) {
        db.close();
        return false;
    }
    SqliteFile::keepPrivate(path);
    // A failed move leaves the old records where they were, for the next start.
    m_moved = qMax<qint64>(0, store.moveFrom(linksDatabase(), progress));
    // Serves the selects that are not forward-only, apart from the counts and loads on the first
    // connection.
    QSqlDatabase model = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_modelConnection);
    model.setDatabaseName(path);
    model.open();
    m_path = path;
    m_writer = new ApplyHistoryWriter(path, m_writerConnection, this);
    connect(m_writer, &ApplyHistoryWriter::written, this, &ApplyHistory::written);
    connect(m_writer, &ApplyHistoryWriter::failed, this, &ApplyHistory::failed);
    connect(m_writer, &ApplyHistoryWriter::pruned, this, &ApplyHistory::pruned);
    connect(m_writer, &ApplyHistoryWriter::removalEnded, this, [this] { m_removing = false; });
    connect(m_writer, &ApplyHistoryWriter::lockChanged, this, [this](bool locked) {
        // Set before the signal, so a slot that asks isLocked gets the new answer.
        m_locked = locked;
        emit lockChanged(locked);
    });
    return true;
}

void ApplyHistory::close()
{
    // Sent while the connections still exist, so listeners can drop their queries; removing a
    // connection with a query alive leaves that query unusable.
    if (!m_path.isEmpty())
        emit closing();
    if (m_writer) {
        m_writer->stop();
        delete m_writer;
        m_writer = nullptr;
    }
    m_path.clear();
    m_removing = false;
    if (std::exchange(m_locked, false))
        emit lockChanged(false);
    // The temporary handle is gone by the end of its statement, so removeDatabase finds no copy
    // held here. A connection left by a failed open is removed as well.
    for (const QString& name : {m_modelConnection, m_connection}) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

void ApplyHistory::record(const ApplyRecord& record, quint64 tag, quint64 key)
{
    if (m_writer && m_writer->add(record, tag, key))
        return;
    // No file to write to: lost, and told as a failed write is, after the caller returns.
    m_unwritten.append(tag);
    // Only the first tag schedules the report: three records lost in one go give one failed signal
    // with three tags.
    if (m_unwritten.size() == 1)
        QMetaObject::invokeMethod(this, &ApplyHistory::reportUnwritten, Qt::QueuedConnection);
}

void ApplyHistory::update(quint64 key, const ApplyRecord& record, quint64 tag)
{
    if (m_writer && m_writer->update(key, record, tag))
        return;
    m_unwritten.append(tag);
    if (m_unwritten.size() == 1)
        QMetaObject::invokeMethod(this, &ApplyHistory::reportUnwritten, Qt::QueuedConnection);
}

void ApplyHistory::reportUnwritten()
{
    // A flush may already have reported the tags before the queued call arrives.
    if (m_unwritten.isEmpty())
        return;
    // Emptied before the signal, so a slot that records again starts a new list and schedules its
    // own report.
    const QList<quint64> tags = std::exchange(m_unwritten, {});
    emit failed(tags, QStringLiteral("no history file"));
}

bool ApplyHistory::flush(int timeoutMs)
{
    reportUnwritten();
    // True without a writer means that nothing is left to wait for, not that everything was
    // stored.
    return !m_writer || m_writer->flush(timeoutMs);
}

void ApplyHistory::removeOlderThan(int days)
{
    if (!m_writer)
        return;
    // Stays set until the writer tells of the end of the removal, or until close.
    m_removing = true;
    emit aboutToRemove();
    m_writer->removeOlderThan(days);
}

void ApplyHistory::addSortIndexes()
{
    if (m_writer)
        m_writer->addSortIndexes();
}

// Qt allows a connection only in the thread that created it, so reading belongs in the thread that
// called open. The result of flush is not looked at: if it gives up, the read goes on with what
// the file holds.
ApplyHistoryStore ApplyHistory::readStore(const QString& connection)
{
    // The one place where reading waits for what was recorded before it.
    flush();
    return ApplyHistoryStore(QSqlDatabase::database(connection, false));
}

QList<ApplyRecord> ApplyHistory::load(const QDate& day, const QString& productState)
{
    return readStore(m_connection).load(day, productState);
}

QList<QDate> ApplyHistory::days()
{
    return readStore(m_connection).days();
}

QStringList ApplyHistory::productStates()
{
    return readStore(m_connection).productStates();
}

qint64 ApplyHistory::count(const ApplyFilter& filter)
{
    return readStore(m_connection).count(filter);
}

QList<ApplyHistory::DayCount> ApplyHistory::dayCounts(const ApplyFilter& filter)
{
    return readStore(m_connection).dayCounts(filter);
}

ApplyHistory::Snapshot ApplyHistory::snapshot(const ApplyFilter& filter)
{
    return readStore(m_connection).snapshot(filter);
}

QSqlQuery ApplyHistory::select(const ApplyFilter& filter, const QString& orderBy, bool forwardOnly)
{
    return readStore(forwardOnly ? m_connection : m_modelConnection).select(filter, orderBy, forwardOnly);
}

namespace {
quint64 g_recorderSerial = 0;
}

ApplyHistoryRecorder::ApplyHistoryRecorder(const QString& tab, QObject* parent, ApplyHistory* history)
    : QObject(parent)
    , m_history(history ? history : ApplyHistory::instance())
    , m_tab(tab)
    , m_serial(++g_recorderSerial)
{
    // The history tells every recorder of every failure; lost picks out its own tags.
    connect(m_history, &ApplyHistory::failed, this, &ApplyHistoryRecorder::lost);
    connect(m_history, &ApplyHistory::lockChanged, this, &ApplyHistoryRecorder::lockChanged);
}

void ApplyHistoryRecorder::beginRun()
{
    // Zero means that no run has begun, and lockChanged announces no lock until then.
    ++m_run;
    m_lostInRun = 0;
    m_waitSaid = false;
    // A lock that began before this run is said in it too.
    if (m_history && m_history->isLocked())
        lockChanged(true);
}

QString ApplyHistoryRecorder::lostMessage(const QString& error)
{
    if (ApplyHistoryWriter::isLockError(error))
        return QStringLiteral("申请记录文件被其他程序锁定，等待写入的记录太多，多出的记录没有保存。抢购照常进行。");
    return QStringLiteral("申请记录无法写入数据文件（磁盘已满或文件只读），抢购照常进行，本次的记录不会保存。");
}

QString ApplyHistoryRecorder::waitingMessage()
{
    return QStringLiteral("申请记录文件被其他程序锁定（例如打开它的数据库工具），记录先在内存中排队，"
                          "解锁后自动写入。抢购照常进行。");
}

QString ApplyHistoryRecorder::unlockedMessage()
{
    return QStringLiteral("申请记录文件已解锁，排队的记录已写入。");
}

void ApplyHistoryRecorder::lockChanged(bool locked)
{
    // Said once per run, and its end only where its start was said.
    if (locked && !m_waitSaid && m_run > 0) {
        m_waitSaid = true;
        emit recordsWaiting(waitingMessage());
    } else if (!locked && m_waitSaid) {
        m_waitSaid = false;
        emit recordsWaiting(unlockedMessage());
    }
}

void ApplyHistoryRecorder::record(ApplyRecord record)
{
    // The run's clock, as the schedule's: a test that sets the day sees it in the records.
    if (!record.time.isValid())
        record.time = Clock::now();
    record.tab = m_tab;
    if (m_history)
        m_history->record(record, tag());
    else
        lost({tag()}, QStringLiteral("no history"));
}

quint64 ApplyHistoryRecorder::recordToComplete(ApplyRecord record)
{
    if (!record.time.isValid())
        record.time = Clock::now();
    record.tab = m_tab;
    if (!m_history) {
        lost({tag()}, QStringLiteral("no history"));
        // Zero stands for no record, and update ignores it, so the caller can pass it on
        // unchecked.
        return 0;
    }
    // The key is known before the record is written, so the caller can complete the record later
    // without waiting for the file.
    const quint64 key = m_history->newKey();
    m_history->record(record, tag(), key);
    return key;
}

void ApplyHistoryRecorder::update(quint64 key, ApplyRecord record)
{
    if (key == 0)
        return;
    // The time is left as the caller gave it; only new records are stamped with the clock.
    record.tab = m_tab;
    if (m_history)
        m_history->update(key, record, tag());
    else
        lost({tag()}, QStringLiteral("no history"));
}

bool ApplyHistoryRecorder::flush()
{
    return !m_history || m_history->flush();
}

void ApplyHistoryRecorder::lost(const QList<quint64>& tags, const QString& error)
{
    const quint64 mine = tag();
    // One report can mix several recorders: for tags 7, 7, 9 the recorder with tag 7 counts 2,
    // sends one message and raises m_lostInRun from 0 to 2. Later losses in that run only add to
    // the count.
    const int count = int(std::count(tags.begin(), tags.end(), mine));
    if (count == 0)
        return;
    // The run goes on: the records are lost, said once per run.
    if (m_lostInRun == 0) {
        qDebug() << "apply_log_write_fail" << error;
        emit recordLost(lostMessage(error));
    }
    m_lostInRun += count;
}
