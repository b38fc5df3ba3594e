// The journal's PostgreSQL connection, through libpq. Parameters go apart from the statement
// (PQexecParams), in text form; the connection speaks UTF-8.
#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

#include "teaching/Journal.h"
#include "teaching/JournalSql.h"

namespace teaching {

namespace {

// A setting starting with this goes to PostgreSQL: "postgresql:host=server dbname=journal" leaves
// "host=server dbname=journal" for libpq once the prefix is cut off.
constexpr std::string_view kPostgresPrefix = "postgresql:";

}  // namespace

// Only parses the setting and opens no connection, so an unreachable server is not noticed here. A
// setting without the prefix returns at once, unchecked.
void CheckJournalSetting(std::string_view setting) {
    if (!setting.starts_with(kPostgresPrefix))
        return;
    const std::string conninfo(setting.substr(kPostgresPrefix.size()));
    char* error = nullptr;
    // PQconninfoParse fills in a value only for the keywords the text names, so a password that
    // comes from the environment or from ~/.pgpass does not show up below.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        // libpq's text quotes the setting, which may hold a password: it is not shown.
        PQfreemem(error);
        throw JournalError(
            "Настройка журнала на сервере PostgreSQL не разобрана: нужны слова «ключ=значение» "
            "(например, «host=server dbname=journal») или адрес postgresql://");
    }
    bool password = false;
    // libpq ends the array with an entry whose keyword is null. The loop only raises a flag, so
    // that the array is freed in one place before the throw.
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        // An option that was not given has a null value; "password=" with nothing after it counts
        // as no password.
        if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
            option->val[0] != '\0')
            password = true;
    }
    PQconninfoFree(options);
    if (password) {
        throw JournalError(
            "Пароль в настройке журнала не хранится: запишите его в файл ~/.pgpass (права 600) "
            "или в файл служб PostgreSQL и уберите из настройки");
    }
}

namespace sql {

namespace {

class PostgresConnection : public Connection {
  public:
    // db_ is complete before the body starts, so a throw from any check below still closes the
    // connection through PQfinish.
    explicit PostgresConnection(const std::string& conninfo) : db_(Connect(conninfo), PQfinish) {
        // libpq returns null only when it has no memory. A refused or failed connection is a real
        // object with a bad status, and its message must be read before it is closed.
        if (db_ == nullptr)
            throw JournalError("Журнал на сервере PostgreSQL: не хватает памяти для соединения");
        if (PQstatus(db_.get()) != CONNECTION_OK)
            throw JournalError("Журнал на сервере PostgreSQL не открывается: " + Message());
        if (PQsetClientEncoding(db_.get(), "UTF8") != 0)
            throw JournalError("Журнал " + Where() + ": " + Message());
        // Notices below a warning would otherwise be printed by libpq to the program's stderr.
        Run("SET client_min_messages = warning", {});
    }

    Dialect Kind() const override { return Dialect::Postgres; }
    void Begin() override { Run("BEGIN", {}); }

    // Built from what libpq reports for the connection, such as "база «journal» на сервере
    // server:5432". The conninfo text itself is not used, so error messages do not repeat it.
    std::string Where() const override {
        const char* host = PQhost(db_.get());
        const char* port = PQport(db_.get());
        std::string where = "база «" + std::string(PQdb(db_.get())) + "» на сервере ";
        where += host != nullptr && host[0] != '\0' ? host : "localhost";
        if (port != nullptr && port[0] != '\0')
            where += std::string(":") + port;
        return where;
    }

    std::vector<Row> Run(const std::string& statement,
                         const std::vector<Value>& parameters) override {
        // Sized in full beforehand: values keeps pointers into these strings, and a vector that
        // grew would move them.
        std::vector<std::string> texts(parameters.size());
        std::vector<const char*> values(parameters.size(), nullptr);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // A monostate matches neither branch and leaves the null pointer, which libpq sends as
            // SQL NULL.
            if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
                texts[i] = std::to_string(*number);
                values[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
                // Points into the caller's parameter without a copy; it has to live only until
                // PQexecParams returns.
                values[i] = text->c_str();
            }
        }
        // The null type list lets the server infer each parameter's type from the statement, and
        // the final 0 asks for results as text.
        const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
            PQexecParams(db_.get(), statement.c_str(), static_cast<int>(values.size()), nullptr,
                         values.data(), nullptr, nullptr, 0),
            PQclear);
        // A null result means libpq could not produce one at all; the reason is then read from the
        // connection instead.
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        // COMMAND_OK is a statement that returns no rows, TUPLES_OK a query, even one that found
        // nothing. Both go on, and the first simply gives zero rows.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string why = result ? PQresultErrorMessage(result.get()) : Message();
            throw JournalError("Журнал " + Where() + ": " + Trim(why));
        }
        std::vector<Row> rows;
        const int count = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue returns an empty string for NULL too, so only this test keeps NULL
                // apart from empty text.
                if (PQgetisnull(result.get(), r, c))
                    row.emplace_back();
                else
                    row.emplace_back(
                        std::string(PQgetvalue(result.get(), r, c),
                                    static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

  private:
    // A server that does not answer is given up after kConnectSeconds, unless the setting (or
    // PGCONNECT_TIMEOUT) says how long to wait: libpq alone would wait as long as the network
    // does, and the teacher's program with it.
    static PGconn* Connect(const std::string& conninfo) {
        // An explicit connect_timeout would override the environment variable, so when it is set
        // the default is left out and libpq reads it itself.
        if (std::getenv("PGCONNECT_TIMEOUT") != nullptr)
            return PQconnectdb(conninfo.c_str());
        // The setting is expanded after the default, so what it says wins.
        const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
        const char* const values[] = {kConnectSeconds, conninfo.c_str(), nullptr};
        // The 1 makes libpq expand the dbname value as a whole connection string; with 0 it would
        // be taken for a plain database name.
        return PQconnectdbParams(keywords, values, 1);
    }
    static constexpr char kConnectSeconds[] = "10";

    // libpq ends its messages with a newline, which would break the sentence they are put into.
    static std::string Trim(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }
    std::string Message() const { return Trim(PQerrorMessage(db_.get())); }

    std::unique_ptr<PGconn, void (*)(PGconn*)> db_;
};

}  // namespace

std::unique_ptr<Connection> ConnectPostgres(const std::string& conninfo) {
    return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace sql

}  // namespace teaching
