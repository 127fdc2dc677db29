/*
 * Runs one export on a worker thread and paces it by a semaphore of credits. start() launches
 * run(), which opens its own connection and streams the query through ApplyHistoryCsv::writeQuery;
 * a credit is taken before each progress signal and acknowledge() gives it back. The results are
 * plain members that the worker writes, so they are read only after finished().
 */
#include "history/ApplyHistoryExport.h"

#include "history/ApplyHistoryCsv.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace {

// Has to equal the count m_credits starts with: beforeCommit takes this many at once, which it
// gets without a cancel only when each progress has been acknowledged.
constexpr int kAhead = 2;
int g_exportSerial = 0;

} // namespace

ApplyHistoryExport::ApplyHistoryExport(
    const QString& historyPath, const ApplyFilter& filter, const QString& orderBy, const QString& path, QObject* parent)
    : QObject(parent)
    , m_historyPath(historyPath)
    , m_filter(filter)
    , m_orderBy(orderBy)
    , m_path(path)
{ }

ApplyHistoryExport::~ApplyHistoryExport()
{
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ApplyHistoryExport::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("history export"));
    connect(m_thread, &QThread::finished, this, &ApplyHistoryExport::finished, Qt::QueuedConnection);
    m_thread->start();
}

void ApplyHistoryExport::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    // A thread waiting for the GUI to catch up goes on to find the cancel.
    m_credits.release(kAhead + 1);
}

void ApplyHistoryExport::acknowledge()
{
    if (!m_cancelled)
        m_credits.release();
}

void ApplyHistoryExport::run()
{
    const QString connection = QStringLiteral("korvel_history_export_%1").arg(++g_exportSerial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(m_historyPath);
        if (m_historyPath.isEmpty() || !db.open()) {
            m_error = QStringLiteral("无法读取申请记录");
        } else {
            QSqlQuery query = ApplyHistoryStore(db).select(m_filter, m_orderBy, true);
            auto onProgress = [this](qint64 written) {
                // With two credits the first two reports pass at once and the third waits for an
                // acknowledge().
                m_credits.acquire();
                if (m_cancelled)
                    return false;
                emit progress(written);
                return true;
            };
            // Committed only once the GUI has shown every step and no cancel came with them.
            auto beforeCommit = [this] {
                m_credits.acquire(kAhead);
                return !m_cancelled.load();
            };
            m_ok = ApplyHistoryCsv::writeQuery(m_path, query, onProgress, &m_error, &m_written, beforeCommit, &m_systemError);
            // A cancel that comes after the commit changes nothing: m_ok stays true.
            if (m_cancelled && !m_ok)
                m_error.clear();
        }
        db.close();
    }
    // The block above has ended, so no database or query object still uses the connection when it
    // is removed.
    QSqlDatabase::removeDatabase(connection);
}
