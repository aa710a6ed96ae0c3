/*
 * Runs one prepared statement: bind the parameters, call step() until Done while reading columns
 * after each Row, then reset() before the next use. Errors are built by the connection, which must
 * therefore outlive any stepping.
 */
#include "photos/SqliteStatement.h"

#include "photos/SqliteDatabase.h"

#include <sqlite3.h>

namespace lumo {

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bindInteger(int index, int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
void SqliteStatement::bindDouble(int index, double value) { sqlite3_bind_double(m_statement, index, value); }
void SqliteStatement::bindText(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement runs.
    sqlite3_bind_text(m_statement, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
}
void SqliteStatement::bindNull(int index) { sqlite3_bind_null(m_statement, index); }
void SqliteStatement::bindOptionalDouble(int index, std::optional<double> value) {
    if (value)
        bindDouble(index, *value);
    else
        bindNull(index);
}

Result<SqliteStatement::Step> SqliteStatement::step() {
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return Step::Row;
    if (code == SQLITE_DONE)
        return Step::Done;
    return m_database.error(code, "statement failed");
}

Status SqliteStatement::run() {
    for (;;) {
        auto result = step();
        if (!result.ok())
            return result.error();
        if (result.value() == Step::Done)
            return {};
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(m_statement);
    // sqlite3_reset() alone keeps the old bindings; clearing them makes parameters not bound again
    // NULL.
    sqlite3_clear_bindings(m_statement);
}

int64_t SqliteStatement::integerColumn(int column) const { return sqlite3_column_int64(m_statement, column); }
double SqliteStatement::doubleColumn(int column) const { return sqlite3_column_double(m_statement, column); }
std::string SqliteStatement::textColumn(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The length is asked after the text, since fetching the text may convert the value and change
    // its size. NULL comes back as an empty string; isNull() tells them apart.
    return text ? std::string(text, size_t(sqlite3_column_bytes(m_statement, column))) : std::string();
}
bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
std::optional<double> SqliteStatement::optionalDoubleColumn(int column) const {
    // Checked first because SQLite reads NULL as 0.0.
    if (isNull(column))
        return std::nullopt;
    return doubleColumn(column);
}

}  // namespace lumo
