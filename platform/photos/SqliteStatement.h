#pragma once

#include "media/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace lumo {

class SqliteDatabase;

// A prepared statement, finalised when the object goes. Parameters are
// numbered from 1, columns from 0. step() answers Row while rows come, Done
// at the end, and the converted error otherwise; reset() makes the
// statement ready to run again with new bindings.
class SqliteStatement {
public:
    enum class Step { Unset = 0, Row, Done };

    SqliteStatement(SqliteDatabase& database, sqlite3_stmt* statement) : m_database(database), m_statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bindInteger(int index, int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view value);
    void bindNull(int index);
    void bindOptionalDouble(int index, std::optional<double> value);

    Result<Step> step();
    // Runs a statement that returns no rows to its end.
    Status run();
    void reset();

    int64_t integerColumn(int column) const;
    double doubleColumn(int column) const;
    std::string textColumn(int column) const;
    bool isNull(int column) const;
    std::optional<double> optionalDoubleColumn(int column) const;

private:
    SqliteDatabase& m_database;
    sqlite3_stmt* m_statement = nullptr;
};

}  // namespace lumo
