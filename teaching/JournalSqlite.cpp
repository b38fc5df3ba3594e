// The journal's SQLite connection: one file, written ahead (WAL) and flushed at every commit, so
// that a commit that returned is on the disk.
#include <sqlite3.h>

#include "teaching/Journal.h"
#include "teaching/JournalSql.h"

namespace teaching::sql {

namespace {

// Owns one database handle. It is opened with NOMUTEX, so SQLite does not lock it and two threads
// must not use it at the same time.
class SqliteConnection : public Connection {
  public:
    explicit SqliteConnection(const std::string& path) : path_(path) {
        // A missing file is created, and NOFOLLOW refuses a path that is a symbolic link.
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
            nullptr);
        // SQLite usually hands back a handle even when opening fails, and it holds the message.
        // The text is therefore copied before the close; without a handle only the code's general
        // text is left.
        if (rc != SQLITE_OK) {
            const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw JournalError("Журнал " + path + " не открывается: " + why);
        }
        // Errors now carry a detailed code, which Fail cuts back to its basic one.
        sqlite3_extended_result_codes(db_, 1);
        // Another window or the timer's command may be writing: wait for it rather than fail.
        sqlite3_busy_timeout(db_, 10000);
        try {
            // Opening does not read the file yet, so a file that is not a database is first
            // noticed here.
            Run("PRAGMA journal_mode = WAL", {});
            // In WAL mode the lower NORMAL level may lose the last commits when the power fails.
            Run("PRAGMA synchronous = FULL", {});
            // SQLite does not keep this setting in the file, so it is set for each connection, and
            // outside a transaction, where it would have no effect.
            Run("PRAGMA foreign_keys = ON", {});
        } catch (...) {
            // A file that is not a database: no destructor runs for a constructor that throws.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
    }
    ~SqliteConnection() override { sqlite3_close_v2(db_); }
    // A copy would close the same handle a second time.
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Dialect Kind() const override { return Dialect::Sqlite; }
    std::string Where() const override { return path_; }
    // A plain BEGIN takes the write lock only at the first write, and a transaction that has
    // already read may then fail as busy without waiting.
    void Begin() override { Run("BEGIN IMMEDIATE", {}); }

    std::vector<Row> Run(const std::string& statement,
                         const std::vector<Value>& parameters) override {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, statement.c_str(), static_cast<int>(statement.size()), &raw,
                               nullptr) != SQLITE_OK)
            Fail(sqlite3_errcode(db_));
        // Finalizes the statement on every way out, including a throw from Fail, which reads the
        // error text before the statement goes.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // SQLite treats $1 as a name and numbers the names as they appear: in a statement that
            // mentions $2 first, $2 has index 1. Hence the lookup by name.
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(raw, name.c_str());
            // The statement does not use this parameter, so there is nothing to bind.
            if (index == 0)
                continue;
            int rc = SQLITE_OK;
            if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
                rc = sqlite3_bind_int64(raw, index, *number);
            } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
                // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
                rc = sqlite3_bind_text64(raw, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            } else {
                rc = sqlite3_bind_null(raw, index);
            }
            if (rc != SQLITE_OK)
                Fail(rc);
        }
        std::vector<Row> rows;
        for (;;) {
            const int rc = sqlite3_step(raw);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                Fail(rc);
            Row row;
            const int columns = sqlite3_column_count(raw);
            for (int c = 0; c < columns; ++c) {
                // The type is asked first, because reading the column as text may convert it and
                // leave the type undefined.
                if (sqlite3_column_type(raw, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    // The text is fetched before its length: the fetch may convert a number, and
                    // sqlite3_column_bytes then measures the converted text.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                    row.emplace_back(
                        std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(raw, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

  private:
    // The low byte of an extended code is the basic one: SQLITE_IOERR_WRITE is 778, and 778 & 0xff
    // is 10, SQLITE_IOERR. A code not listed leaves the explanation empty, and SQLite's own text
    // stands alone.
    [[noreturn]] void Fail(int rc) {
        std::string why;
        switch (rc & 0xff) {
            case SQLITE_FULL:
                why = "на диске нет места";
                break;
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                why = "его долго держит занятым другая программа";
                break;
            case SQLITE_READONLY:
            case SQLITE_PERM:
            case SQLITE_CANTOPEN:
                why = "нет права его записывать";
                break;
            case SQLITE_IOERR:
                why = "ошибка записи или чтения диска";
                break;
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                why = "файл испорчен или это не журнал";
                break;
            default:
                break;
        }
        const std::string system = sqlite3_errmsg(db_);
        throw JournalError("Журнал " + path_ + ": " +
                           (why.empty() ? system : why + " (" + system + ")"));
    }

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Connection> ConnectSqlite(const std::string& path) {
    return std::make_unique<SqliteConnection>(path);
}

}  // namespace teaching::sql
