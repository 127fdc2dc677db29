#pragma once

#include "run/ProductRowModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

// The enumerated tab's kept table as bytes: its rows with their ticks and states, and when they were
// collected. Thumbnails are not kept (they are fetched again from the image links). JSON, marked with
// its kind and version so that another file in its place is told apart from a damaged one.
namespace EnumRowsFile {

// Larger than any table a collection makes (a few thousand rows are about 2 MB); a file beyond it
// is not read into memory.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

struct Contents
{
    QDateTime collectedAt; // invalid: not known
    QList<ProductRow> rows;
};

QByteArray encode(const Contents& contents);
// Empty when the bytes are not a file of this kind and version, or any row is malformed.
std::optional<Contents> decode(const QByteArray& bytes);

} // namespace EnumRowsFile
