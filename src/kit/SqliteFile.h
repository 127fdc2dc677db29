#pragma once

#include <QString>

class QSqlDatabase;
class QSqlError;

// What the program needs to know about an SQLite file it keeps: whether a failure means the file is
// damaged (and may be set aside) or only that it cannot be used now (and must be left alone), and
// that it stays private to the user.
namespace SqliteFile {

enum class Trouble {
    None,
    Damaged, // SQLITE_CORRUPT, SQLITE_NOTADB or problem rows from a check
    Busy, // locked by another process (SQLITE_BUSY, SQLITE_LOCKED)
    NoAccess, // the file exists but may not be read or written (permissions)
    Unreadable, // any other failure: I/O error, cannot open, disk full
};

// The trouble an error of the SQLite driver means.
Trouble troubleOf(const QSqlError& error);

// Reads the open file as a database. With full, PRAGMA quick_check runs over the whole file (for
// small files only), or over one table and its indexes when table is given; without it the schema
// is read, which finds a file that is no database at all. *detail gets SQLite's words when something
// is wrong.
Trouble check(const QSqlDatabase& db, bool full, QString* detail, const QString& table = QString());

// The trouble of a file that exists but cannot be opened (rights before anything else).
Trouble openTrouble(const QString& filePath, const QSqlError& error);

// Moves the file (and any journal SQLite would replay into its successor) to a dated name beside it.
// The new name, or empty when it could not be moved.
QString setAside(const QString& filePath);

// Creates the file when missing and keeps it readable and writable by its owner only (0600), its
// journals too. False when the modes could not be set.
bool keepPrivate(const QString& filePath);

// Creates the folder (one level) owner-only, or tightens one the program owns to 0700.
bool keepFolderPrivate(const QString& folder);

} // namespace SqliteFile
