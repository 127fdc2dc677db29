#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class ProductRowModel;

// Keeps the enumerated tab's rows and ticks in a file of the data folder, with when they were
// collected, so that a restart shows the table as it was left. It reads the file once into the
// model, then writes the model's rows after each change: at most one write per kWriteDelayMs, the
// bytes made and written on a thread of its own, so a table of thousands of rows never holds the
// window. An empty table leaves no file. Widget-free.
class EnumRowStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWriteDelayMs = 500;

    // What load() found.
    struct Loaded
    {
        enum class Kind {
            Nothing, // no file (or an empty table was kept)
            Restored, // the rows are in the model
            SetAside // the file was damaged or of another kind: moved to `setAsidePath`, no rows
        };
        Kind kind = Kind::Nothing;
        QDateTime collectedAt;
        int rows = 0;
        int refusedLinks = 0; // rows whose link is not the site's: shown refused, unticked
        QString setAsidePath;
    };

    EnumRowStore(ProductRowModel* model, const QString& folder, QObject* parent = nullptr);
    // Writes what is pending while the model is still there.
    ~EnumRowStore() override;

    static QString fileName() { return QStringLiteral("enumrows.json"); }
    QString filePath() const { return m_path; }

    // Appends the kept rows to the model, then follows its changes. Called once.
    Loaded load();
    // A collection brought pages back at `at`: the kept rows carry that time from now on.
    void markCollected(const QDateTime& at);
    QDateTime collectedAt() const { return m_collectedAt; }
    // Writes a pending change now and waits until every write is on disk (closing, tests).
    void flush();

private:
    void changed();
    void write();

    QPointer<ProductRowModel> m_model;
    QString m_path;
    QDateTime m_collectedAt;
    QTimer m_delay;
    // One thread, so the writes land in the order they were made.
    QThreadPool m_writer;
    // The bytes on disk (empty: no file), known to the writer only: a change that alters nothing kept (a thumbnail
    // that came) writes nothing.
    std::shared_ptr<QByteArray> m_onDisk;
};
