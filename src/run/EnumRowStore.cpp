#include "run/EnumRowStore.h"

#include "kit/AppShutdown.h"
#include "kit/SqliteFile.h"
#include "run/EnumRowsFile.h"
#include "run/ProductRowModel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// Writes `bytes` in place of the file, whole or not at all; no bytes (an empty table) removes it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        qDebug() << "enum_rows_remove_failed" << path;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "enum_rows_write_failed" << path << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    if (!file.commit()) {
        qDebug() << "enum_rows_write_failed" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace

EnumRowStore::EnumRowStore(ProductRowModel* model, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_path(QDir(folder).filePath(fileName()))
    , m_onDisk(std::make_shared<QByteArray>())
{
    m_writer.setMaxThreadCount(1);
    m_delay.setSingleShot(true);
    m_delay.setInterval(kWriteDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &EnumRowStore::write);
    // The window's close and an abrupt end (the title bar's close) leave no change unwritten.
    AppShutdown::onClosing(this, [this] { flush(); });
    QPointer<EnumRowStore> self(this);
    AppShutdown::addLastStep([self] {
        if (self)
            self->flush();
    });
}

EnumRowStore::~EnumRowStore()
{
    flush();
}

EnumRowStore::Loaded EnumRowStore::load()
{
    Loaded loaded;
    QFile file(m_path);
    if (file.exists()) {
        std::optional<EnumRowsFile::Contents> contents;
        if (file.open(QIODevice::ReadOnly) && file.size() <= EnumRowsFile::kMaxBytes) {
            const QByteArray bytes = file.readAll();
            file.close();
            contents = EnumRowsFile::decode(bytes);
            if (contents)
                *m_onDisk = bytes;
        } else {
            file.close();
        }
        if (!contents) {
            loaded.kind = Loaded::Kind::SetAside;
            loaded.setAsidePath = SqliteFile::setAside(m_path);
            qDebug() << "enum_rows_set_aside" << m_path << loaded.setAsidePath;
        } else if (!contents->rows.isEmpty()) {
            // The file may have been written by hand or by another program: a link is checked as
            // every other link that comes into a table, before anything of it is fetched or opened.
            for (ProductRow& row : contents->rows) {
                if (ProductRowModel::isSiteLink(row.link))
                    continue;
                qDebug() << "enum_rows_link_refused" << row.link;
                row.productState = ProductRowModel::refusedLinkState(row.link);
                row.checked = false;
                ++loaded.refusedLinks;
            }
            loaded.kind = Loaded::Kind::Restored;
            loaded.collectedAt = contents->collectedAt;
            loaded.rows = int(contents->rows.size());
            m_collectedAt = contents->collectedAt;
            if (m_model)
                m_model->appendRows(contents->rows);
        }
    }
    if (m_model) {
        connect(m_model, &ProductRowModel::dataChanged, this, &EnumRowStore::changed);
        connect(m_model, &ProductRowModel::rowsInserted, this, &EnumRowStore::changed);
        connect(m_model, &ProductRowModel::rowsRemoved, this, &EnumRowStore::changed);
        connect(m_model, &ProductRowModel::modelReset, this, &EnumRowStore::changed);
    }
    if (loaded.refusedLinks > 0)
        changed();
    return loaded;
}

void EnumRowStore::markCollected(const QDateTime& at)
{
    m_collectedAt = at;
    changed();
}

void EnumRowStore::changed()
{
    // Not restarted by later changes: a run's steady stream of states still writes twice a second.
    if (!m_delay.isActive())
        m_delay.start();
}

void EnumRowStore::write()
{
    m_delay.stop();
    if (!m_model)
        return;
    // The list is shared, not copied, until the model changes it next.
    EnumRowsFile::Contents contents {m_collectedAt, m_model->rows()};
    const QString path = m_path;
    const std::shared_ptr<QByteArray> onDisk = m_onDisk;
    m_writer.start([contents = std::move(contents), path, onDisk] {
        const QByteArray bytes = contents.rows.isEmpty() ? QByteArray() : EnumRowsFile::encode(contents);
        if (bytes != *onDisk && writeFile(path, bytes))
            *onDisk = bytes;
    });
}

void EnumRowStore::flush()
{
    if (m_delay.isActive())
        write();
    m_writer.waitForDone();
}
