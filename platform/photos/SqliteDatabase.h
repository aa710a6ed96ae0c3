#pragma once

#include "media/Error.h"

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;

namespace lumo {

class SqliteStatement;

// One SQLite connection, closed when the object goes. SQLite's result codes
// become Errors here, once: domain "SQLite", the extended result code as the
// code, and the library's message naming what failed. SQLITE_FULL is
// NoSpace; a read-only or unopenable database is Io; a file that is no
// database, or a damaged one, is InvalidInput.
//
// Values reach SQL only as bound parameters (SqliteStatement::bind...); the
// texts given to exec() and prepare() are the program's own.
class SqliteDatabase {
public:
    // ReadWrite never makes a file; ReadOnlyImmutable is for read-only
    // media: no locks, no write-ahead log files, nothing written anywhere.
    enum class OpenMode { Unset = 0, ReadWriteCreate, ReadWrite, ReadOnly, ReadOnlyImmutable };

    static Result<std::unique_ptr<SqliteDatabase>> open(const std::string& path, OpenMode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs statements without parameters or results (schema, pragmas,
    // transaction control).
    Status exec(const std::string& sql);
    Result<std::unique_ptr<SqliteStatement>> prepare(const std::string& sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t changes() const;

    // The Error for SQLite's result `code` on this connection, naming `what`.
    Error error(int code, const std::string& what) const;
    sqlite3* handle() const { return m_db; }

private:
    explicit SqliteDatabase(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

// The Error for a result code without a connection (opening failed).
Error sqliteError(int code, const std::string& what, const std::string& message);

}  // namespace lumo
