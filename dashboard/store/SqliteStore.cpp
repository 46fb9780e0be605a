#include "dashboard/store/SqliteStore.hpp"

#include "dashboard/store/StoreError.hpp"
#include "dashboard/store/StoredText.hpp"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace qddash {

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Each entry brings the schema from its index to the next version.
const std::array<std::vector<const char*>, RunStore::schemaVersion> migrations = {{
    {
        "CREATE TABLE qd_runs (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, label TEXT NOT NULL, "
        "model TEXT NOT NULL, digest TEXT NOT NULL)",
        "CREATE TABLE qd_results (run INTEGER NOT NULL REFERENCES qd_runs (id), seq INTEGER NOT NULL, "
        "metric TEXT NOT NULL, artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value TEXT NOT NULL, "
        "PRIMARY KEY (run, seq)) WITHOUT ROWID",
        "CREATE TABLE qd_errors (run INTEGER NOT NULL REFERENCES qd_runs (id), seq INTEGER NOT NULL, "
        "metric TEXT NOT NULL, for_ids TEXT NOT NULL, message TEXT NOT NULL, PRIMARY KEY (run, seq))",
        "CREATE TABLE qd_violations (run INTEGER NOT NULL REFERENCES qd_runs (id), seq INTEGER NOT NULL, "
        "metric TEXT NOT NULL, artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value TEXT NOT NULL, "
        "limit_value TEXT NOT NULL, PRIMARY KEY (run, seq))",
    },
}};

// The statement's texts are bound for the call to step() that follows, so
// they need not be copied.
void bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* statement, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text == nullptr ? std::string()
                           : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
}

} // namespace

SqliteStore::SqliteStore(const std::string& path, StoreAccess access) : path_(path)
{
    if (access == StoreAccess::mustExist && !std::filesystem::exists(path)) {
        throw StoreError(path + ": no store there (a run with --store creates one)");
    }
    const int flags = SQLITE_OPEN_READWRITE | (access == StoreAccess::createIfMissing ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        throw StoreError(path + ": cannot open the store: " + reason);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    try {
        migrate();
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

SqliteStore::~SqliteStore()
{
    abandonRun();
    sqlite3_close(db_);
}

void SqliteStore::check(int rc, const char* what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return;
    }
    if ((rc & 0xFF) == SQLITE_BUSY) {
        throw StoreError(path_ + ": " + what + ": the store stayed locked by another writer for "
                         + std::to_string(busyTimeoutMs / 60000) + " minutes");
    }
    throw StoreError(path_ + ": " + what + ": " + sqlite3_errmsg(db_));
}

void SqliteStore::exec(const char* sql, const char* what)
{
    check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), what);
}

sqlite3_stmt* SqliteStore::prepare(const char* sql) const
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), "cannot prepare a statement");
    return statement;
}

int SqliteStore::readVersion()
{
    const Statement statement(prepare("PRAGMA user_version"), sqlite3_finalize);
    check(sqlite3_step(statement.get()), "cannot read the schema version");
    return sqlite3_column_int(statement.get(), 0);
}

void SqliteStore::migrate()
{
    // The common case, a store of this schema, needs no write lock.
    int version = readVersion();
    if (version == schemaVersion) {
        return;
    }
    if (version > schemaVersion) {
        refuseNewerSchema(path_, version);
    }
    // Under the write lock, so that two first runs create the tables once.
    exec("BEGIN IMMEDIATE", "cannot lock the store to set up its tables");
    try {
        version = readVersion();
        if (version > schemaVersion) {
            refuseNewerSchema(path_, version);
        }
        for (; version < schemaVersion; ++version) {
            for (const char* sql : migrations[static_cast<std::size_t>(version)]) {
                exec(sql, "cannot set up the store's tables");
            }
        }
        // The version is this program's constant, never outside text.
        exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str(), "cannot set the schema version");
        exec("COMMIT", "cannot set up the store's tables");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::beginRun(const RunInfo& info)
{
    if (runOpen_) {
        throw std::logic_error("SqliteStore::beginRun: a run is already open");
    }
    exec("CREATE TEMP TABLE IF NOT EXISTS qd_staged_results (seq INTEGER PRIMARY KEY, metric TEXT NOT NULL, "
         "artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value TEXT NOT NULL)",
         "cannot stage a run");
    // Staged rows stay in memory up to this much (KiB), then spill to a
    // temporary file.
    exec("PRAGMA temp.cache_size = -32768", "cannot stage a run");
    exec("DELETE FROM temp.qd_staged_results", "cannot stage a run");
    exec("BEGIN", "cannot stage a run");
    stage_ = prepare("INSERT INTO temp.qd_staged_results (seq, metric, artifacts, for_ids, value) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)");
    runOpen_ = true;
    info_ = info;
    staged_ = 0;
    errors_.clear();
    violations_.clear();
}

void SqliteStore::addResult(const StoredResult& result)
{
    if (!runOpen_) {
        throw std::logic_error("SqliteStore::addResult: no run is open");
    }
    const std::string artifacts = idsColumn(result.artifacts);
    const std::string forIds = idsColumn(result.forIds);
    const std::string value = valueColumn(result.value);
    sqlite3_bind_int64(stage_, 1, staged_++);
    bindText(stage_, 2, result.metric);
    bindText(stage_, 3, artifacts);
    bindText(stage_, 4, forIds);
    bindText(stage_, 5, value);
    const int rc = sqlite3_step(stage_);
    sqlite3_reset(stage_);
    check(rc, "cannot stage a result");
}

void SqliteStore::addError(const StoredError& error)
{
    if (!runOpen_) {
        throw std::logic_error("SqliteStore::addError: no run is open");
    }
    errors_.push_back(error);
}

void SqliteStore::addViolation(const StoredViolation& violation)
{
    if (!runOpen_) {
        throw std::logic_error("SqliteStore::addViolation: no run is open");
    }
    violations_.push_back(violation);
}

std::int64_t SqliteStore::commitRun()
{
    if (!runOpen_) {
        throw std::logic_error("SqliteStore::commitRun: no run is open");
    }
    sqlite3_finalize(stage_);
    stage_ = nullptr;
    exec("COMMIT", "cannot stage a run");
    runOpen_ = false;
    exec("BEGIN IMMEDIATE", "cannot lock the store to write the run");
    try {
        const Statement run(prepare("INSERT INTO qd_runs (time, label, model, digest) VALUES (?1, ?2, ?3, ?4)"),
                            sqlite3_finalize);
        const std::string label = storableText(info_.label);
        const std::string model = storableText(info_.model);
        bindText(run.get(), 1, info_.time);
        bindText(run.get(), 2, label);
        bindText(run.get(), 3, model);
        bindText(run.get(), 4, info_.digest);
        check(sqlite3_step(run.get()), "cannot write the run");
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);

        const Statement results(prepare("INSERT INTO qd_results (run, seq, metric, artifacts, for_ids, value) "
                                        "SELECT ?1, seq, metric, artifacts, for_ids, value "
                                        "FROM temp.qd_staged_results ORDER BY seq"),
                                sqlite3_finalize);
        sqlite3_bind_int64(results.get(), 1, id);
        check(sqlite3_step(results.get()), "cannot write the run's results");

        const Statement error(prepare("INSERT INTO qd_errors (run, seq, metric, for_ids, message) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5)"),
                              sqlite3_finalize);
        for (std::size_t i = 0; i < errors_.size(); ++i) {
            const std::string forIds = idsColumn(errors_[i].forIds);
            const std::string message = storableText(errors_[i].message);
            sqlite3_bind_int64(error.get(), 1, id);
            sqlite3_bind_int64(error.get(), 2, static_cast<sqlite3_int64>(i));
            bindText(error.get(), 3, errors_[i].metric);
            bindText(error.get(), 4, forIds);
            bindText(error.get(), 5, message);
            const int rc = sqlite3_step(error.get());
            sqlite3_reset(error.get());
            check(rc, "cannot write the run's errors");
        }

        const Statement violation(
            prepare("INSERT INTO qd_violations (run, seq, metric, artifacts, for_ids, value, limit_value) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
            sqlite3_finalize);
        for (std::size_t i = 0; i < violations_.size(); ++i) {
            const StoredViolation& v = violations_[i];
            const std::string artifacts = idsColumn(v.artifacts);
            const std::string forIds = idsColumn(v.forIds);
            const std::string value = valueColumn(v.value);
            const std::string limit = limitColumn(v.limit);
            sqlite3_bind_int64(violation.get(), 1, id);
            sqlite3_bind_int64(violation.get(), 2, static_cast<sqlite3_int64>(i));
            bindText(violation.get(), 3, v.metric);
            bindText(violation.get(), 4, artifacts);
            bindText(violation.get(), 5, forIds);
            bindText(violation.get(), 6, value);
            bindText(violation.get(), 7, limit);
            const int rc = sqlite3_step(violation.get());
            sqlite3_reset(violation.get());
            check(rc, "cannot write the run's violations");
        }
        exec("COMMIT", "cannot write the run");
        sqlite3_exec(db_, "DELETE FROM temp.qd_staged_results", nullptr, nullptr, nullptr);
        return id;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::abandonRun()
{
    if (stage_ != nullptr) {
        sqlite3_finalize(stage_);
        stage_ = nullptr;
    }
    if (runOpen_) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        runOpen_ = false;
    }
}

std::vector<RunRecord> SqliteStore::getRuns()
{
    const Statement statement(prepare("SELECT id, time, label, model, digest FROM qd_runs ORDER BY id"),
                              sqlite3_finalize);
    std::vector<RunRecord> runs;
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        RunRecord run;
        run.id = sqlite3_column_int64(statement.get(), 0);
        run.info = RunInfo {columnText(statement.get(), 1), columnText(statement.get(), 2),
                            columnText(statement.get(), 3), columnText(statement.get(), 4)};
        runs.push_back(std::move(run));
    }
    check(rc, "cannot read the runs");
    return runs;
}

std::vector<StoredResult> SqliteStore::getResults(std::int64_t run)
{
    const Statement statement(
        prepare("SELECT metric, artifacts, for_ids, value FROM qd_results WHERE run = ?1 ORDER BY seq"),
        sqlite3_finalize);
    sqlite3_bind_int64(statement.get(), 1, run);
    std::vector<StoredResult> results;
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        results.push_back(StoredResult {columnText(statement.get(), 0),
                                        idsFromColumn(columnText(statement.get(), 1), "artifacts"),
                                        idsFromColumn(columnText(statement.get(), 2), "for"),
                                        valueFromColumn(columnText(statement.get(), 3), "value")});
    }
    check(rc, "cannot read the results");
    return results;
}

std::vector<StoredError> SqliteStore::getErrors(std::int64_t run)
{
    const Statement statement(prepare("SELECT metric, for_ids, message FROM qd_errors WHERE run = ?1 ORDER BY seq"),
                              sqlite3_finalize);
    sqlite3_bind_int64(statement.get(), 1, run);
    std::vector<StoredError> errors;
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        errors.push_back(StoredError {columnText(statement.get(), 0),
                                      idsFromColumn(columnText(statement.get(), 1), "for"),
                                      columnText(statement.get(), 2)});
    }
    check(rc, "cannot read the errors");
    return errors;
}

std::vector<StoredViolation> SqliteStore::getViolations(std::int64_t run)
{
    const Statement statement(prepare("SELECT metric, artifacts, for_ids, value, limit_value FROM qd_violations "
                                      "WHERE run = ?1 ORDER BY seq"),
                              sqlite3_finalize);
    sqlite3_bind_int64(statement.get(), 1, run);
    std::vector<StoredViolation> violations;
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        violations.push_back(StoredViolation {columnText(statement.get(), 0),
                                              idsFromColumn(columnText(statement.get(), 1), "artifacts"),
                                              idsFromColumn(columnText(statement.get(), 2), "for"),
                                              valueFromColumn(columnText(statement.get(), 3), "value"),
                                              limitFromColumn(columnText(statement.get(), 4), "limit")});
    }
    check(rc, "cannot read the violations");
    return violations;
}

} // namespace qddash
