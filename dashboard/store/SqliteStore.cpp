#include "dashboard/store/SqliteStore.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/RowCodec.hpp"
#include "dashboard/store/StoredText.hpp"
#include "dashboard/store/ValueColumns.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qddash {

namespace {

// A value of schema 1's text column in schema 2's columns: its type, the
// count where an integer holds it (else its nearest floating value), the
// text of a list or of a count too large.
#define QD_SCHEMA1_FITS "printf('%d', CAST(value AS INTEGER)) = value"
// Yields three columns: type, value and text. '12' becomes Uint64, 12 and NULL; '[1,2]' becomes
// Uint64Vector, NULL and the text itself. For '18446744073709551615' the cast stops at
// 9223372036854775807, which prints differently from the text, so the value becomes a REAL and the
// digits are kept as text.
#define QD_SCHEMA1_VALUE                                                                                               \
    "CASE WHEN substr(value, 1, 1) = '[' THEN 'Uint64Vector' ELSE 'Uint64' END, "                                      \
    "CASE WHEN substr(value, 1, 1) = '[' THEN NULL WHEN " QD_SCHEMA1_FITS " THEN CAST(value AS INTEGER) "              \
    "ELSE CAST(value AS REAL) END, "                                                                                   \
    "CASE WHEN substr(value, 1, 1) = '[' OR NOT (" QD_SCHEMA1_FITS ") THEN value END"

// The store's column types in this engine.
const EngineTypes types {"INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER", "INTEGER", "REAL", " WITHOUT ROWID"};

// Each entry brings the schema from its index plus one to the next version;
// an empty store is made at the current one (createStatements()).
const std::vector<std::vector<const char*>> migrations = {
    // Values in typed columns, each run's exit status (that of a run of
    // schema 1 follows from its rows), each violation's class and rule.
    {
        addRunStatus,
        fillRunStatus,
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
    // The uuids the models gave, by which rows pair across runs.
    {
        "CREATE TABLE qd_artifacts (run INTEGER NOT NULL REFERENCES qd_runs (id), seq INTEGER NOT NULL, "
        "id TEXT NOT NULL, uuid TEXT NOT NULL, PRIMARY KEY (run, seq))",
    },
};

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
    // A count such as 18446744073709551615 is kept here as digits because bindCount() stores only
    // a rounded REAL for it; one that fits leaves the text as the columns have it.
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

// A row's metric, ids and value at `first` and the five parameters after
// it, its value's text `text` (textOf()).
void bindRow(sqlite3_stmt* statement, int first, const ResultColumns& row, const std::optional<std::string>& text)
{
    // Fills six consecutive parameters: staging starts at 2 and takes 2 to 7, violations start at
    // 3 and take 3 to 8. `row` and `text` must outlive the step, since only pointers are bound.
    bindText(statement, first, row.metric);
    bindText(statement, first + 1, row.artifacts);
    bindText(statement, first + 2, row.forIds);
    sqlite3_bind_text64(statement, first + 3, row.value.type.data(), row.value.type.size(), SQLITE_STATIC, SQLITE_UTF8);
    bindCount(statement, first + 4, row.value.count);
    bindOptionalText(statement, first + 5, text);
}

std::string columnText(sqlite3_stmt* statement, int index)
{
    // The text is fetched before its length, because the fetch may convert the value and the byte
    // count must be that of the converted form. Taking the length from SQLite keeps a zero byte
    // inside the text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text == nullptr ? std::string()
                           : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
}

// The current row of a statement.
class SqliteRow : public StoredRow {
public:
    // Holds no row data of its own: it reads whichever row the statement stands on, so one object
    // serves a whole query and its answers change with each step.
    explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) { }

    std::string text(int column) const override { return columnText(statement_, column); }
    bool isNull(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const override { return sqlite3_column_int64(statement_, column); }
    std::optional<std::uint64_t> count(int column) const override
    {
        // A count too large for the integer column was bound as a REAL, so the stored type tells
        // it apart from an exact one. NULL fails the same test.
        if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(sqlite3_column_int64(statement_, column));
    }

private:
    sqlite3_stmt* statement_;
};

// What a file that is no regular file is, as messages name it.
std::string kindOfFile(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return S_ISSOCK(mode) ? "a socket" : "no regular file";
}

} // namespace

SqliteStore::SqliteStore(const std::string& path, StoreAccess access)
    : path_(path), db_(nullptr, sqlite3_close_v2), stage_(nullptr, sqlite3_finalize)
{
    struct stat info { };
    const bool found = ::stat(path.c_str(), &info) == 0;
    // Opening a FIFO would wait for a writer; nothing but a file holds a store.
    if (found && !S_ISREG(info.st_mode)) {
        throw DashboardError(ErrorCategory::Store,
                             path + ": " + kindOfFile(info.st_mode)
                                 + ", not a file: a store is an SQLite file (or a postgresql:// URI)");
    }
    if (!found && errno == ENOENT) {
        if (access != StoreAccess::CreateIfMissing) {
            throw DashboardError(ErrorCategory::Store, path + ": no store there (a run with --store creates one)");
        }
        // Created by the run, once the run has begun.
        return;
    }
    open(SQLITE_OPEN_READONLY);
    state_ = readStateRecovering();
    if (access == StoreAccess::ReadOnly) {
        // Everything a reading command reads comes from one snapshot: the
        // transaction's first read takes the file's shared lock, held until
        // the store is closed, and the state is read again inside it.
        exec("BEGIN", "cannot read the store");
        state_ = readState();
    }
    refuseUnusable(state_, path_, access != StoreAccess::CreateIfMissing);
    if (access != StoreAccess::ReadOnly) {
        open(SQLITE_OPEN_READWRITE);
    }
}

SqliteStore::~SqliteStore()
{
    // Called here and not left to the base class, whose destructor runs once this class is gone
    // and could no longer reach dropRun().
    abandonRun();
}

void SqliteStore::open(int flags)
{
    open(path_, flags);
}

void SqliteStore::open(const std::string& file, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        db_.reset();
        throw DashboardError(ErrorCategory::Store, path_ + ": cannot open the store: " + reason);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
}

void SqliteStore::openAsItIs()
{
    std::string uri = "file:";
    for (const char c : path_) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("/._-~", c) != nullptr) {
            uri += c;
        } else {
            std::array<char, 4> escape {};
            std::snprintf(escape.data(), escape.size(), "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            uri += escape.data();
        }
    }
    uri += "?immutable=1";
    open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

void SqliteStore::check(int rc, const char* what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return;
    }
    if ((rc & 0xFF) == SQLITE_BUSY) {
        throw DashboardError(ErrorCategory::Store,
                             path_ + ": " + what + ": the store stayed locked by another writer for "
                                 + std::to_string(busyTimeoutMs / 60000) + " minutes");
    }
    throw DashboardError(ErrorCategory::Store, path_ + ": " + what + ": " + sqlite3_errmsg(db_.get()));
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
    // One row arrives per column, sorted by table and position, so each table's list fills in
    // declared order.
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        tables[columnText(columns.get(), 0)].push_back(columnText(columns.get(), 1));
    }
    check(rc, "cannot read the store's tables");
    // SQLite reports 0 for a file whose user_version was never set, so 0 is passed on as no
    // version.
    return classifyStore(tables, found == 0 ? std::nullopt : std::optional<long long>(found), {});
}

StoreState SqliteStore::readStateRecovering()
{
    try {
        return readState();
    } catch (const DashboardError&) {
        if (sqlite3_extended_errcode(db_.get()) != SQLITE_READONLY_ROLLBACK) {
            throw;
        }
    }
    // A writer ended in the middle of a write: SQLite rolls its journal
    // back on the first read of a connection that may write. Only a file
    // that is a store, or was empty, is rolled back: what it holds is told
    // first from the file as it is, the journal ignored, so that another
    // program's database and its journal are left untouched.
    openAsItIs();
    const StoreState found = readState();
    if (found.kind != StoreState::Kind::Known && found.kind != StoreState::Kind::Empty) {
        refuseUnusable(found, path_, false);
    }
    try {
        open(SQLITE_OPEN_READWRITE);
        readState();
    } catch (const DashboardError& e) {
        throw DashboardError(ErrorCategory::Store,
                             path_ + ": a run that ended while writing left its journal (" + path_
                                 + "-journal) to roll back, which needs write access to the store (" + e.what() + ")");
    }
    open(SQLITE_OPEN_READONLY);
    return readState();
}

// Must run inside the caller's write transaction, so that the tables and the version change
// together or not at all. `state` has to be read under that lock, because another process may have
// upgraded the store since it was opened.
void SqliteStore::setUp(const StoreState& state)
{
    refuseUnusable(state, path_, false);
    if (state.kind == StoreState::Kind::Known && state.version == schemaVersion) {
        return;
    }
    for (const std::string& sql : setUpStatements(state, types, migrations)) {
        exec(sql.c_str(), "cannot set up the store's tables");
    }
    // The version is this program's constant, never outside text.
    exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str(), "cannot set the schema version");
}

void SqliteStore::startRun()
{
    // Without a file yet, the rows wait on a connection of their own (to
    // a private temporary database), so that a first run that fails
    // leaves no file behind: the store's file is made by the write.
    stagedAside_ = !db_;
    if (stagedAside_) {
        open("", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    }
    createStagingTable();
    exec("BEGIN", "cannot stage a run");
    stage_ = prepare("INSERT INTO temp.qd_staged_results (seq, metric, artifacts, for_ids, value_type, value, "
                     "value_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    staged_ = 0;
}

void SqliteStore::createStagingTable()
{
    exec("CREATE TEMP TABLE IF NOT EXISTS qd_staged_results (seq INTEGER PRIMARY KEY, metric TEXT NOT NULL, "
         "artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value_type TEXT NOT NULL, value INTEGER, "
         "value_text TEXT)",
         "cannot stage a run");
    // Staged rows stay in memory up to this much (KiB), then spill to a
    // temporary file.
    exec("PRAGMA temp.cache_size = -32768", "cannot stage a run");
    exec("DELETE FROM temp.qd_staged_results", "cannot stage a run");
}

void SqliteStore::openFileWithStagedRows()
{
    Connection staging = std::move(db_);
    db_ = Connection(nullptr, sqlite3_close_v2);
    open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    createStagingTable();
    exec("BEGIN", "cannot stage a run");
    const Statement insert = prepare("INSERT INTO temp.qd_staged_results (seq, metric, artifacts, for_ids, "
                                     "value_type, value, value_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(staging.get(),
                       "SELECT seq, metric, artifacts, for_ids, value_type, value, value_text "
                       "FROM temp.qd_staged_results ORDER BY seq",
                       -1, &rows, nullptr);
    const Statement owned(rows, sqlite3_finalize);
    int rc = 0;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        for (int column = 0; column < 7; ++column) {
            sqlite3_bind_value(insert.get(), column + 1, sqlite3_column_value(rows, column));
        }
        const int inserted = sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
        check(inserted, "cannot stage a result");
    }
    if (rc != SQLITE_DONE) {
        throw DashboardError(ErrorCategory::Store, path_ + ": cannot stage a run: " + sqlite3_errmsg(staging.get()));
    }
    exec("COMMIT", "cannot stage a run");
    stagedAside_ = false;
}

void SqliteStore::stageResult(const StoredResult& result)
{
    // Both locals own bytes that bindRow() passes on without a copy, so they have to live until
    // the step is done.
    const ResultColumns columns = resultColumns(result);
    const std::optional<std::string> text = textOf(columns.value);
    sqlite3_stmt* stage = stage_.get();
    sqlite3_bind_int64(stage, 1, staged_++);
    bindRow(stage, 2, columns, text);
    const int rc = sqlite3_step(stage);
    // Reset before the check, so that a throw does not leave the statement active; every parameter
    // is bound anew for the next row.
    sqlite3_reset(stage);
    check(rc, "cannot stage a result");
}

std::int64_t SqliteStore::writeRun(int status, const std::function<void()>& locked)
{
    try {
        stage_.reset();
        exec("COMMIT", "cannot stage a run");
        if (stagedAside_) {
            openFileWithStagedRows();
        }
        exec("BEGIN IMMEDIATE", "cannot lock the store to write the run");
        if (locked) {
            locked();
        }
        // Under the write lock, so that two first runs set the store up once.
        setUp(readState());
        const std::int64_t id = insertRun(status);
        exec("COMMIT", "cannot write the run");
        state_ = StoreState {StoreState::Kind::Known, schemaVersion, ""};
        // The staged rows stay until the connection closes or the next run
        // begins: clearing them here would write while the run's files are
        // still to be renamed.
        return id;
    } catch (...) {
        restore();
        throw;
    }
}

std::int64_t SqliteStore::insertRun(int status)
{
    const RunInfo info = storableInfo(getOpenRun().info);
    const Statement run
        = prepare("INSERT INTO qd_runs (time, label, model, digest, status) VALUES (?1, ?2, ?3, ?4, ?5)");
    bindText(run.get(), 1, info.time);
    bindText(run.get(), 2, info.label);
    bindText(run.get(), 3, info.model);
    bindText(run.get(), 4, info.digest);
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
    for (std::size_t i = 0; i < getOpenRun().errors.size(); ++i) {
        const ErrorColumns columns = errorColumns(getOpenRun().errors[i]);
        sqlite3_bind_int64(error.get(), 1, id);
        sqlite3_bind_int64(error.get(), 2, static_cast<sqlite3_int64>(i));
        bindText(error.get(), 3, columns.metric);
        bindText(error.get(), 4, columns.forIds);
        bindText(error.get(), 5, columns.message);
        const int rc = sqlite3_step(error.get());
        sqlite3_reset(error.get());
        check(rc, "cannot write the run's errors");
    }

    const Statement violation
        = prepare("INSERT INTO qd_violations (run, seq, metric, artifacts, for_ids, value_type, value, value_text, "
                  "limit_value, baseline_class, limit_rule) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    for (std::size_t i = 0; i < getOpenRun().violations.size(); ++i) {
        const ViolationColumns columns = violationColumns(getOpenRun().violations[i]);
        const std::optional<std::string> text = textOf(columns.row.value);
        const std::string_view violationClass = columns.violationClass;
        const std::string_view rule = columns.rule;
        sqlite3_bind_int64(violation.get(), 1, id);
        sqlite3_bind_int64(violation.get(), 2, static_cast<sqlite3_int64>(i));
        bindRow(violation.get(), 3, columns.row, text);
        bindText(violation.get(), 9, columns.limit);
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

    const Statement uuid = prepare("INSERT INTO qd_artifacts (run, seq, id, uuid) VALUES (?1, ?2, ?3, ?4)");
    for (std::size_t i = 0; i < getOpenRun().uuids.size(); ++i) {
        const GivenUuid& given = getOpenRun().uuids[i];
        const std::string givenId = storableText(given.id);
        const std::string text = given.uuid.toString();
        sqlite3_bind_int64(uuid.get(), 1, id);
        sqlite3_bind_int64(uuid.get(), 2, static_cast<sqlite3_int64>(i));
        bindText(uuid.get(), 3, givenId);
        bindText(uuid.get(), 4, text);
        const int rc = sqlite3_step(uuid.get());
        sqlite3_reset(uuid.get());
        check(rc, "cannot write the run's artifacts");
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
    } catch (const DashboardError&) {
        // The failure that brought us here is the one to report.
    }
    db_.reset();
}

void SqliteStore::dropRun()
{
    // The rollback undoes the inserts made since startRun() began its transaction. Its result is
    // ignored, as the destructor comes this way and must not throw.
    stage_.reset();
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteStore::queryRows(const char* sql, std::optional<std::int64_t> run,
                            const std::function<void(const StoredRow&)>& each)
{
    const Statement statement = prepare(sql);
    // SQLite takes $1 as a named parameter and numbers it by first appearance, so the queries'
    // single parameter has index 1. The list of runs has none to bind.
    if (run) {
        sqlite3_bind_int64(statement.get(), 1, *run);
    }
    const SqliteRow row(statement.get());
    int rc = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        each(row);
    }
    // The loop ends on SQLITE_DONE or on an error, and only this check tells them apart; rows
    // before an error have already been handed on.
    check(rc, "cannot read the store");
}

PruneCount SqliteStore::pruneRuns(const std::vector<std::int64_t>& ids,
                                  const std::function<void(const PruneCount&)>& beforeCommit)
{
    exec("BEGIN IMMEDIATE", "cannot lock the store to remove runs");
    try {
        setUp(readState());
        PruneCount count;
        for (const char* sql : {"DELETE FROM qd_results WHERE run = ?1", "DELETE FROM qd_errors WHERE run = ?1",
                                "DELETE FROM qd_violations WHERE run = ?1", "DELETE FROM qd_artifacts WHERE run = ?1",
                                "DELETE FROM qd_runs WHERE id = ?1"}) {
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
        if (beforeCommit) {
            beforeCommit(count);
        }
        exec("COMMIT", "cannot remove runs");
        return count;
    } catch (...) {
        restore();
        throw;
    }
}

} // namespace qddash
