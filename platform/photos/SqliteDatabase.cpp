/*
 * Wraps one SQLite connection: open() turns a mode into flags and yields the owning object,
 * through which callers run plain SQL or prepare statements. SQLite's own failures pass through
 * sqliteError(), which sorts the result code into an ErrorKind and keeps the code beside the
 * message. Prepared statements refer back to the connection to report their errors.
 */
#include "photos/SqliteDatabase.h"

#include "photos/SqliteStatement.h"

#include <sqlite3.h>

#include <cctype>

namespace lumo {
namespace {

// An extended code carries its primary code in the low byte, so the mask lets one case cover a
// whole family: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
ErrorKind kindForCode(int code) {
    switch (code & 0xff) {
    case SQLITE_FULL: return ErrorKind::NoSpace;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
    case SQLITE_RANGE: return ErrorKind::InvalidInput;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ErrorKind::Io;
    default: return ErrorKind::Internal;
    }
}

// A "file:" address for `path`, every byte but the unreserved ones and '/'
// escaped (spaces, '?', '#' and '%' would otherwise change its meaning).
std::string fileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    // Taken as unsigned so that a byte above 127 is valid for isalnum() and shifts to an index of
    // 0 to 15; a space, 0x20, becomes %20.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace

Error sqliteError(int code, const std::string& what, const std::string& message) {
    std::string description = what + ": " + (message.empty() ? std::string(sqlite3_errstr(code)) : message);
    return Error{kindForCode(code), "SQLite", code, std::move(description)};
}

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::string& path, OpenMode mode) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out the connection's own lock, so two threads must not use it at the same
    // time.
    int flags = SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    switch (mode) {
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::ReadOnlyImmutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = fileUri(path) + "?immutable=1";
        break;
    case OpenMode::Unset: return Error{ErrorKind::InvalidInput, "SQLite", 0, "no open mode for " + path};
    }
    const int code = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        // A failed open can still hand back a connection that has to be closed; its message is
        // copied first, because closing frees it.
        const std::string message = db ? sqlite3_errmsg(db) : "";
        sqlite3_close(db);
        return sqliteError(code, "cannot open the index " + path, message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db));
}

SqliteDatabase::~SqliteDatabase() {
    // If statements are still open, close_v2 puts off the real closing until the last is
    // finalised.
    sqlite3_close_v2(m_db);
}

Status SqliteDatabase::exec(const std::string& sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK)
        return {};
    const std::string text = message ? message : "";
    sqlite3_free(message);
    return sqliteError(code, "SQL failed", text);
}

Result<std::unique_ptr<SqliteStatement>> SqliteDatabase::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK)
        return error(code, "cannot prepare a statement");
    return std::make_unique<SqliteStatement>(*this, statement);
}

int64_t SqliteDatabase::changes() const {
    return sqlite3_changes64(m_db);
}

Error SqliteDatabase::error(int code, const std::string& what) const {
    // The message belongs to the connection's latest call, so fetch it before making another.
    return sqliteError(code, what, m_db ? sqlite3_errmsg(m_db) : "");
}

}  // namespace lumo
