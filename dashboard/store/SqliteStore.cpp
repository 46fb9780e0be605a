#include "dashboard/store/SqliteStore.hpp"

#include "dashboard/store/StoreError.hpp"
#include "dashboard/store/StoredText.hpp"
#include "dashboard/store/ValueColumns.hpp"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace qddash {

namespace {

// A value of schema 1's text column in schema 2's columns: its type, the
// count where an integer holds it (else its nearest floating value), the
// text of a list or of a count too large.
#define QD_SCHEMA1_FITS "printf('%d', CAST(value AS INTEGER)) = value"
#define QD_SCHEMA1_VALUE                                                                                               \
    "CASE WHEN substr(value, 1, 1) = '[' THEN 'Uint64Vector' ELSE 'Uint64' END, "                                      \
    "CASE WHEN substr(value, 1, 1) = '[' THEN NULL WHEN " QD_SCHEMA1_FITS " THEN CAST(value AS INTEGER) "              \
    "ELSE CAST(value AS REAL) END, "                                                                                   \
    "CASE WHEN substr(value, 1, 1) = '[' OR NOT (" QD_SCHEMA1_FITS ") THEN value END"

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
    // Values in typed columns, each run's exit status (that of a run of
    // schema 1 follows from its rows), each violation's class and rule.
    {
        "ALTER TABLE qd_runs ADD COLUMN status INTEGER NOT NULL DEFAULT 0",
        "UPDATE qd_runs SET status = CASE WHEN EXISTS (SELECT 1 FROM qd_violations v WHERE v.run = qd_runs.id) "
        "THEN 3 WHEN EXISTS (SELECT 1 FROM qd_errors e WHERE e.run = qd_runs.id) THEN 1 ELSE 0 END",
        "CREATE TABLE qd_results_2 (run INTEGER NOT NULL REFERENCES qd_runs (id), seq INTEGER NOT NULL, "
        "metric TEXT NOT NULL, artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value_type TEXT NOT NULL, "
        "value INTEGER, value_real REAL, value_text TEXT, PRIMARY KEY (run, seq)) WITHOUT ROWID",
        "INSERT INTO qd_results_2 (run, seq, metric, artifacts, for_ids, value_type, value, value_text) "
        "SELECT run, seq, metric, artifacts, for_ids, " QD_SCHEMA1_VALUE " FROM qd_results",
        "DROP TABLE qd_results",
        "ALTER TABLE qd_results_2 RENAME TO qd_results",
        "CREATE TABLE qd_violations_2 (run INTEGER NOT NULL REFERENCES qd_runs (id), seq INTEGER NOT NULL, "
        "metric TEXT NOT NULL, artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value_type TEXT NOT NULL, "
        "value INTEGER, value_real REAL, value_text TEXT, limit_value TEXT NOT NULL, baseline_class TEXT, "
        "limit_rule TEXT NOT NULL, PRIMARY KEY (run, seq))",
        "INSERT INTO qd_violations_2 (run, seq, metric, artifacts, for_ids, value_type, value, value_text, "
        "limit_value, limit_rule) "
        "SELECT run, seq, metric, artifacts, for_ids, " QD_SCHEMA1_VALUE ", limit_value, 'max' FROM qd_violations",
        "DROP TABLE qd_violations",
        "ALTER TABLE qd_violations_2 RENAME TO qd_violations",
    },
}};

// The statement's texts are bound for the call to step() that follows, so
// they need not be copied.
void bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// A count in the integer column, or where SQLite's integer cannot hold it
// its nearest floating value (the exact digits go to the text column).
void bindCount(sqlite3_stmt* statement, int index, const std::optional<std::uint64_t>& count)
{
    if (!count) {
        sqlite3_bind_null(statement, index);
    } else if (*count <= largestSqliteInteger) {
        sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(*count));
    } else {
        sqlite3_bind_double(statement, index, static_cast<double>(*count));
    }
}

// The columns' text form: that of a list, or the digits of a count too large
// for the integer column.
std::optional<std::string> textOf(const ValueColumns& columns)
{
    if (columns.count && *columns.count > largestSqliteInteger) {
        return std::to_string(*columns.count);
    }
    return columns.text;
}

void bindOptionalText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text)
{
    if (text) {
        sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

std::string columnText(sqlite3_stmt* statement, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text == nullptr ? std::string()
                           : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
}

std::optional<std::string> optionalText(sqlite3_stmt* statement, int index)
{
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) {
        return std::nullopt;
    }
    return columnText(statement, index);
}

std::optional<std::uint64_t> optionalCount(sqlite3_stmt* statement, int index)
{
    if (sqlite3_column_type(statement, index) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(sqlite3_column_int64(statement, index));
}

// A value read at `index` in the store's schema: schema 1's text column, or
// schema 2's type, integer and text columns.
ResultValue columnValue(sqlite3_stmt* statement, int index, long long version)
{
    if (version < 2) {
        return valueFromColumn(columnText(statement, index), "value");
    }
    return valueFromColumns(columnText(statement, index), optionalCount(statement, index + 1),
                            optionalText(statement, index + 2), "value");
}

} // namespace

SqliteStore::SqliteStore(const std::string& path, StoreAccess access)
    : path_(path), db_(nullptr, sqlite3_close_v2), stage_(nullptr, sqlite3_finalize)
{
    if (!std::filesystem::exists(path)) {
        if (access != StoreAccess::createIfMissing) {
            throw StoreError(path + ": no store there (a run with --store creates one)");
        }
        // Created by the run, once the run has begun.
        return;
    }
    open(SQLITE_OPEN_READONLY);
    state_ = readStateRecovering();
    refuseUnusable(state_, path_, access != StoreAccess::createIfMissing);
    if (access != StoreAccess::readOnly) {
        open(SQLITE_OPEN_READWRITE);
    }
}

SqliteStore::~SqliteStore()
{
    abandonRun();
}

void SqliteStore::open(int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        db_.reset();
        throw StoreError(path_ + ": cannot open the store: " + reason);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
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
    throw StoreError(path_ + ": " + what + ": " + sqlite3_errmsg(db_.get()));
}

void SqliteStore::exec(const char* sql, const char* what)
{
    check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr), what);
}

SqliteStore::Statement SqliteStore::prepare(const char* sql) const
{
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr);
    Statement owned(statement, sqlite3_finalize);
    check(rc, "cannot prepare a statement");
    return owned;
}

StoreState SqliteStore::readState()
{
    const Statement version = prepare("PRAGMA user_version");
    check(sqlite3_step(version.get()), "cannot read the schema version");
    const long long found = sqlite3_column_int64(version.get(), 0);
    // SQLite's own tables (sqlite_sequence) are no one's.
    const Statement columns = prepare("SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                                      "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                      "ORDER BY m.name, p.cid");
    FoundTables tables;
    int rc = 0;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        tables[columnText(columns.get(), 0)].push_back(columnText(columns.get(), 1));
    }
    check(rc, "cannot read the store's tables");
    return classifyStore(tables, found == 0 ? std::nullopt : std::optional<long long>(found), {});
}

StoreState SqliteStore::readStateRecovering()
{
    try {
        return readState();
    } catch (const StoreError&) {
        if (sqlite3_extended_errcode(db_.get()) != SQLITE_READONLY_ROLLBACK) {
            throw;
        }
    }
    // A writer ended in the middle of a write: SQLite rolls its journal
    // back on the first read of a connection that may write.
    try {
        open(SQLITE_OPEN_READWRITE);
        readState();
    } catch (const StoreError& e) {
        throw StoreError(path_ + ": a run that ended while writing left its journal (" + path_
                         + "-journal) to roll back, which needs write access to the store (" + e.what() + ")");
    }
    open(SQLITE_OPEN_READONLY);
    return readState();
}

void SqliteStore::setUp(const StoreState& state)
{
    refuseUnusable(state, path_, false);
    if (state.kind == StoreState::Kind::known && state.version == schemaVersion) {
        return;
    }
    for (long long version = state.kind == StoreState::Kind::empty ? 0 : state.version; version < schemaVersion;
         ++version) {
        for (const char* sql : migrations[static_cast<std::size_t>(version)]) {
            exec(sql, "cannot set up the store's tables");
        }
    }
    // The version is this program's constant, never outside text.
    exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str(), "cannot set the schema version");
}

void SqliteStore::beginRun(const RunInfo& info)
{
    if (runOpen_) {
        throw std::logic_error("SqliteStore::beginRun: a run is already open");
    }
    if (!db_) {
        open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    }
    exec("CREATE TEMP TABLE IF NOT EXISTS qd_staged_results (seq INTEGER PRIMARY KEY, metric TEXT NOT NULL, "
         "artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value_type TEXT NOT NULL, value INTEGER, "
         "value_text TEXT)",
         "cannot stage a run");
    // Staged rows stay in memory up to this much (KiB), then spill to a
    // temporary file.
    exec("PRAGMA temp.cache_size = -32768", "cannot stage a run");
    exec("DELETE FROM temp.qd_staged_results", "cannot stage a run");
    exec("BEGIN", "cannot stage a run");
    stage_ = prepare("INSERT INTO temp.qd_staged_results (seq, metric, artifacts, for_ids, value_type, value, "
                     "value_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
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
    const std::string metric = storableText(result.metric);
    const std::string artifacts = idsColumn(result.artifacts);
    const std::string forIds = idsColumn(result.forIds);
    const ValueColumns value = valueColumns(result.value);
    const std::optional<std::string> text = textOf(value);
    sqlite3_stmt* stage = stage_.get();
    sqlite3_bind_int64(stage, 1, staged_++);
    bindText(stage, 2, metric);
    bindText(stage, 3, artifacts);
    bindText(stage, 4, forIds);
    sqlite3_bind_text64(stage, 5, value.type.data(), value.type.size(), SQLITE_STATIC, SQLITE_UTF8);
    bindCount(stage, 6, value.count);
    bindOptionalText(stage, 7, text);
    const int rc = sqlite3_step(stage);
    sqlite3_reset(stage);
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

std::int64_t SqliteStore::commitRun(int status)
{
    if (!runOpen_) {
        throw std::logic_error("SqliteStore::commitRun: no run is open");
    }
    stage_.reset();
    exec("COMMIT", "cannot stage a run");
    runOpen_ = false;
    exec("BEGIN IMMEDIATE", "cannot lock the store to write the run");
    try {
        // Under the write lock, so that two first runs set the store up once.
        setUp(readState());
        const std::int64_t id = writeRun(status);
        exec("COMMIT", "cannot write the run");
        state_ = StoreState {StoreState::Kind::known, schemaVersion, ""};
        sqlite3_exec(db_.get(), "DELETE FROM temp.qd_staged_results", nullptr, nullptr, nullptr);
        return id;
    } catch (...) {
        restore();
        throw;
    }
}

std::int64_t SqliteStore::writeRun(int status)
{
    const Statement run
        = prepare("INSERT INTO qd_runs (time, label, model, digest, status) VALUES (?1, ?2, ?3, ?4, ?5)");
    const std::string time = storableText(info_.time);
    const std::string label = storableText(info_.label);
    const std::string model = storableText(info_.model);
    const std::string digest = storableText(info_.digest);
    bindText(run.get(), 1, time);
    bindText(run.get(), 2, label);
    bindText(run.get(), 3, model);
    bindText(run.get(), 4, digest);
    sqlite3_bind_int(run.get(), 5, status);
    check(sqlite3_step(run.get()), "cannot write the run");
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db_.get());

    const Statement results
        = prepare("INSERT INTO qd_results (run, seq, metric, artifacts, for_ids, value_type, value, value_text) "
                  "SELECT ?1, seq, metric, artifacts, for_ids, value_type, value, value_text "
                  "FROM temp.qd_staged_results ORDER BY seq");
    sqlite3_bind_int64(results.get(), 1, id);
    check(sqlite3_step(results.get()), "cannot write the run's results");

    const Statement error = prepare("INSERT INTO qd_errors (run, seq, metric, for_ids, message) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        const std::string metric = storableText(errors_[i].metric);
        const std::string forIds = idsColumn(errors_[i].forIds);
        const std::string message = storableText(errors_[i].message);
        sqlite3_bind_int64(error.get(), 1, id);
        sqlite3_bind_int64(error.get(), 2, static_cast<sqlite3_int64>(i));
        bindText(error.get(), 3, metric);
        bindText(error.get(), 4, forIds);
        bindText(error.get(), 5, message);
        const int rc = sqlite3_step(error.get());
        sqlite3_reset(error.get());
        check(rc, "cannot write the run's errors");
    }

    const Statement violation
        = prepare("INSERT INTO qd_violations (run, seq, metric, artifacts, for_ids, value_type, value, value_text, "
                  "limit_value, baseline_class, limit_rule) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    for (std::size_t i = 0; i < violations_.size(); ++i) {
        const StoredViolation& v = violations_[i];
        const std::string metric = storableText(v.metric);
        const std::string artifacts = idsColumn(v.artifacts);
        const std::string forIds = idsColumn(v.forIds);
        const ValueColumns value = valueColumns(v.value);
        const std::optional<std::string> text = textOf(value);
        const std::string limit = limitColumn(v.limit);
        const std::string_view violationClass = classText(v.violationClass);
        const std::string_view rule = ruleText(v.rule);
        sqlite3_bind_int64(violation.get(), 1, id);
        sqlite3_bind_int64(violation.get(), 2, static_cast<sqlite3_int64>(i));
        bindText(violation.get(), 3, metric);
        bindText(violation.get(), 4, artifacts);
        bindText(violation.get(), 5, forIds);
        sqlite3_bind_text64(violation.get(), 6, value.type.data(), value.type.size(), SQLITE_STATIC, SQLITE_UTF8);
        bindCount(violation.get(), 7, value.count);
        bindOptionalText(violation.get(), 8, text);
        bindText(violation.get(), 9, limit);
        if (violationClass.empty()) {
            sqlite3_bind_null(violation.get(), 10);
        } else {
            sqlite3_bind_text64(violation.get(), 10, violationClass.data(), violationClass.size(), SQLITE_STATIC,
                                SQLITE_UTF8);
        }
        sqlite3_bind_text64(violation.get(), 11, rule.data(), rule.size(), SQLITE_STATIC, SQLITE_UTF8);
        const int rc = sqlite3_step(violation.get());
        sqlite3_reset(violation.get());
        check(rc, "cannot write the run's violations");
    }
    return id;
}

void SqliteStore::restore()
{
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    db_.reset();
    // A failed write (a full disk, a file-size limit) can leave the journal
    // for the next connection to roll back, which a reader without write
    // access could not; this connection's first read does it now.
    try {
        open(SQLITE_OPEN_READWRITE);
        readState();
    } catch (const StoreError&) {
        // The failure that brought us here is the one to report.
    }
    db_.reset();
}

void SqliteStore::abandonRun()
{
    stage_.reset();
    if (runOpen_) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        runOpen_ = false;
    }
}

std::vector<RunRecord> SqliteStore::getRuns()
{
    if (state_.kind == StoreState::Kind::empty) {
        return {};
    }
    // A run of schema 1 has no status stored; it follows from its rows, as
    // the migration sets it.
    const char* sql = state_.version < 2
        ? "SELECT id, time, label, model, digest, CASE WHEN EXISTS (SELECT 1 FROM qd_violations v WHERE v.run = r.id) "
          "THEN 3 WHEN EXISTS (SELECT 1 FROM qd_errors e WHERE e.run = r.id) THEN 1 ELSE 0 END, "
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id), 0 FROM qd_runs r ORDER BY id"
        : "SELECT id, time, label, model, digest, status, "
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id AND v.baseline_class IS NOT 'kept'), "
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id AND v.baseline_class IS 'kept') "
          "FROM qd_runs r ORDER BY id";
    const Statement statement = prepare(sql);
    std::vector<RunRecord> runs;
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        RunRecord run;
        run.id = sqlite3_column_int64(statement.get(), 0);
        run.info = RunInfo {columnText(statement.get(), 1), columnText(statement.get(), 2),
                            columnText(statement.get(), 3), columnText(statement.get(), 4)};
        run.status = sqlite3_column_int(statement.get(), 5);
        run.failing = static_cast<std::size_t>(sqlite3_column_int64(statement.get(), 6));
        run.kept = static_cast<std::size_t>(sqlite3_column_int64(statement.get(), 7));
        runs.push_back(std::move(run));
    }
    check(rc, "cannot read the runs");
    return runs;
}

std::vector<StoredResult> SqliteStore::getResults(std::int64_t run)
{
    if (state_.kind == StoreState::Kind::empty) {
        return {};
    }
    const Statement statement = prepare(
        state_.version < 2 ? "SELECT metric, artifacts, for_ids, value FROM qd_results WHERE run = ?1 ORDER BY seq"
                           : "SELECT metric, artifacts, for_ids, value_type, value, value_text FROM qd_results "
                             "WHERE run = ?1 ORDER BY seq");
    sqlite3_bind_int64(statement.get(), 1, run);
    std::vector<StoredResult> results;
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        results.push_back(StoredResult {
            columnText(statement.get(), 0), idsFromColumn(columnText(statement.get(), 1), "artifacts"),
            idsFromColumn(columnText(statement.get(), 2), "for"), columnValue(statement.get(), 3, state_.version)});
    }
    check(rc, "cannot read the results");
    return results;
}

std::vector<StoredError> SqliteStore::getErrors(std::int64_t run)
{
    if (state_.kind == StoreState::Kind::empty) {
        return {};
    }
    const Statement statement = prepare("SELECT metric, for_ids, message FROM qd_errors WHERE run = ?1 ORDER BY seq");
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
    if (state_.kind == StoreState::Kind::empty) {
        return {};
    }
    const Statement statement
        = prepare(state_.version < 2 ? "SELECT metric, artifacts, for_ids, limit_value, value FROM qd_violations "
                                       "WHERE run = ?1 ORDER BY seq"
                                     : "SELECT metric, artifacts, for_ids, limit_value, baseline_class, limit_rule, "
                                       "value_type, value, value_text FROM qd_violations WHERE run = ?1 ORDER BY seq");
    sqlite3_bind_int64(statement.get(), 1, run);
    std::vector<StoredViolation> violations;
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        StoredViolation v {columnText(row, 0),
                           idsFromColumn(columnText(row, 1), "artifacts"),
                           idsFromColumn(columnText(row, 2), "for"),
                           columnValue(row, state_.version < 2 ? 4 : 6, state_.version),
                           limitFromColumn(columnText(row, 3), "limit"),
                           ViolationClass::unclassified,
                           LimitRule::max};
        if (state_.version >= 2) {
            v.violationClass = classFromText(columnText(row, 4));
            v.rule = ruleFromText(columnText(row, 5));
        }
        violations.push_back(std::move(v));
    }
    check(rc, "cannot read the violations");
    return violations;
}

PruneCount SqliteStore::pruneRuns(const std::vector<std::int64_t>& ids)
{
    exec("BEGIN IMMEDIATE", "cannot lock the store to remove runs");
    try {
        setUp(readState());
        PruneCount count;
        for (const char* sql : {"DELETE FROM qd_results WHERE run = ?1", "DELETE FROM qd_errors WHERE run = ?1",
                                "DELETE FROM qd_violations WHERE run = ?1", "DELETE FROM qd_runs WHERE id = ?1"}) {
            const Statement statement = prepare(sql);
            const bool runs = std::string_view(sql).find("qd_runs") != std::string_view::npos;
            for (const std::int64_t id : ids) {
                sqlite3_bind_int64(statement.get(), 1, id);
                const int rc = sqlite3_step(statement.get());
                sqlite3_reset(statement.get());
                check(rc, "cannot remove runs");
                (runs ? count.runs : count.rows) += static_cast<std::size_t>(sqlite3_changes64(db_.get()));
            }
        }
        exec("COMMIT", "cannot remove runs");
        return count;
    } catch (...) {
        restore();
        throw;
    }
}

} // namespace qddash
