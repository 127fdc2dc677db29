#pragma once

#include "history/ApplyHistoryStore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QSqlQuery;

// The run history as CSV: UTF-8 with a byte-order mark (so that spreadsheet programs take it as
// UTF-8), fields quoted as RFC 4180 has it, lines ended by CR LF. A field that a spreadsheet would
// take as a formula gets a leading apostrophe.
namespace ApplyHistoryCsv {

QByteArray toCsv(const QList<ApplyRecord>& records);
// One field: an apostrophe before a leading =, +, -, @, tab or carriage return; quoted when it holds
// a comma, a quote or a line break (quotes doubled).
QString field(const QString& text);

// Writes the file through a temporary file that replaces it only when complete: a failed export
// leaves nothing behind and an older file untouched. False with a message for the user in *error.
bool write(const QString& path, const QList<ApplyRecord>& records, QString* error);

// Told the number of records written so far, every few thousand; false cancels the export.
using Progress = std::function<bool(qint64 written)>;

// Streams the rows of an executed query of ApplyHistoryStore::select (forward-only) into the file,
// a page at a time, so memory stays the same whatever the count. A cancelled export leaves nothing
// and returns false with *error empty. *written gets the number of records; *systemError the
// system's own text of a failed file (for the log). beforeCommit, when given, is asked last: false
// cancels the export then.
bool writeQuery(const QString& path, QSqlQuery& query, const Progress& progress, QString* error, qint64* written,
    const std::function<bool()>& beforeCommit = {}, QString* systemError = nullptr);

constexpr int kPageRows = 2000;

} // namespace ApplyHistoryCsv
