#include "tests/dashboard/store/TestStores.hpp"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace qdtest {

namespace {

const char* const uriVariable = "QD_TEST_POSTGRES_URI";

std::string serverUri()
{
    const char* uri = std::getenv(uriVariable);
    return uri == nullptr ? std::string() : std::string(uri);
}

// `uri` naming the database `name` in place of its own.
std::string withDatabase(const std::string& uri, const std::string& name)
{
    const std::size_t authority = uri.find("://") + 3;
    const std::size_t query = uri.find('?', authority);
    const std::size_t path = uri.find('/', authority);
    if (path == std::string::npos || path > query) {
        return uri.substr(0, query) + "/" + name + (query == std::string::npos ? "" : uri.substr(query));
    }
    return uri.substr(0, path + 1) + name + (query == std::string::npos ? "" : uri.substr(query));
}

std::string runPostgres(const std::string& uri, const std::string& sql)
{
    const std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(uri.c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw std::runtime_error("test server: " + std::string(PQerrorMessage(conn.get())));
    }
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(conn.get(), sql.c_str()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
    }
    return status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
}

std::string runSqlite(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(statement, sqlite3_finalize);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        return text == nullptr ? "" : text;
    }
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
    }
    return "";
}

} // namespace

std::ostream& operator<<(std::ostream& out, Engine engine)
{
    return out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

std::string engineTestName(const testing::TestParamInfo<Engine>& param)
{
    return param.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

std::string engineUnavailable(Engine engine)
{
    if (engine == Engine::Postgres && serverUri().empty()) {
        return std::string(uriVariable) + " is not set: no PostgreSQL server to test against (scripts/test starts one)";
    }
    return "";
}

bool engineRequired()
{
    return std::getenv("QD_TEST_REQUIRE_POSTGRES") != nullptr;
}

FreshStore::FreshStore(Engine engine) : engine_(engine)
{
    static std::atomic<int> made {0};
    const std::string unique = std::to_string(::getpid()) + "_" + std::to_string(made++);
    if (engine == Engine::Sqlite) {
        char pattern[] = "/tmp/qd-store-test-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        if (dir == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = dir;
        target_ = dir_ + "/runs.db";
        return;
    }
    // Only digits go into the name, so the statement is fixed text.
    database_ = "qdtest_" + unique;
    runPostgres(serverUri(), "CREATE DATABASE " + database_);
    target_ = withDatabase(serverUri(), database_);
}

FreshStore::~FreshStore()
{
    try {
        if (!database_.empty()) {
            runPostgres(serverUri(), "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        }
    } catch (const std::exception&) {
        // The cluster goes with the test run.
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string FreshStore::query(const std::string& sql) const
{
    return engine_ == Engine::Sqlite ? runSqlite(target_, sql) : runPostgres(target_, sql);
}

struct WriteBlocker::Connection {
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> sqlite {nullptr, sqlite3_close};
    std::unique_ptr<PGconn, void (*)(PGconn*)> postgres {nullptr, PQfinish};
};

WriteBlocker::WriteBlocker(const FreshStore& store) : store_(store), connection_(std::make_unique<Connection>())
{
    if (store.engine() == Engine::Sqlite) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(store.target().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        connection_->sqlite.reset(db);
        // A read in an open transaction keeps the file's shared lock.
        if (sqlite3_exec(db, "BEGIN; SELECT count(*) FROM qd_runs", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot begin reading the store: " + std::string(sqlite3_errmsg(db)));
        }
        return;
    }
    connection_->postgres.reset(PQconnectdb(store.target().c_str()));
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
        PQexec(connection_->postgres.get(), "BEGIN; LOCK TABLE qd_results IN SHARE MODE"), PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw std::runtime_error("cannot lock the store: " + std::string(PQresultErrorMessage(result.get())));
    }
}

WriteBlocker::~WriteBlocker()
{
    end();
}

bool WriteBlocker::holdsUpAWriter() const
{
    if (store_.engine() == Engine::Sqlite) {
        // The writer has begun to change the file.
        return std::filesystem::exists(store_.target() + "-journal");
    }
    return store_.query("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'qd_results'::regclass") != "0";
}

void WriteBlocker::end()
{
    if (connection_->sqlite) {
        sqlite3_exec(connection_->sqlite.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    if (connection_->postgres) {
        PQclear(PQexec(connection_->postgres.get(), "COMMIT"));
    }
    connection_->sqlite.reset();
    connection_->postgres.reset();
}

} // namespace qdtest
