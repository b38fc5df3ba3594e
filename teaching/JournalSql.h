// The small SQL connection the journal is written over, one for SQLite and one for PostgreSQL.
// Statements use $1, $2 … for their parameters, which both databases take; every value goes in
// as a bound parameter, never as text in the statement. Rows come back as text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace teaching::sql {

using Value = std::variant<std::monostate, std::int64_t, std::string>;  // monostate: NULL
using Row = std::vector<std::optional<std::string>>;                    // nullopt: NULL

enum class Dialect { Sqlite, Postgres };

class Connection {
  public:
    virtual ~Connection() = default;
    virtual Dialect Kind() const = 0;
    // Runs one statement with its parameters; the rows it returns. Throws JournalError.
    virtual std::vector<Row> Run(const std::string& statement,
                                 const std::vector<Value>& parameters = {}) = 0;
    // Starts a transaction that writes (SQLite takes its write lock at once).
    virtual void Begin() = 0;
    virtual std::string Where() const = 0;
};

std::unique_ptr<Connection> ConnectSqlite(const std::string& path);
std::unique_ptr<Connection> ConnectPostgres(const std::string& conninfo);

}  // namespace teaching::sql
