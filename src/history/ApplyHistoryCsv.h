#pragma once

#include "history/ApplyHistory.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The run history as CSV: UTF-8 with a byte-order mark (so that spreadsheet programs take it as
// UTF-8), fields quoted as RFC 4180 has it, lines ended by CR LF.
namespace ApplyHistoryCsv {

QByteArray toCsv(const QList<ApplyRecord>& records);
// One field, quoted when it holds a comma, a quote or a line break (quotes doubled).
QString field(const QString& text);

// Writes the file through a temporary file that replaces it only when complete: a failed export
// leaves nothing behind and an older file untouched. False with a message for the user in *error.
bool write(const QString& path, const QList<ApplyRecord>& records, QString* error);

} // namespace ApplyHistoryCsv
