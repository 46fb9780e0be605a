/*
 * Keeps runs in PostgreSQL through libpq, over one connection held for the object's life. The
 * constructor connects, works out what the schema holds and refuses a store it cannot use. Writing
 * goes from startRun() through stageResult() for each result to writeRun(), which ends the COPY,
 * takes the write lock, sets up or migrates the tables and moves the staged rows in under a new
 * run number; dropRun() rolls the transaction back instead. While the COPY is open the connection
 * takes no other statement, and copying_ records that. exec() and fail() turn a failed statement
 * into a store error.
 */
#include "dashboard/store/PostgresStore.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/RowCodec.hpp"
#include "dashboard/store/StoreTarget.hpp"
#include "dashboard/store/StoredText.hpp"
#include "dashboard/store/ValueColumns.hpp"

#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace qddash {

namespace {

// The store's column types in this engine.
const EngineTypes types {"BIGSERIAL PRIMARY KEY", "BIGINT", "NUMERIC(20, 0)", "DOUBLE PRECISION", ""};

// Each entry brings the schema from its index plus one to the next version;
// an empty store is made at the current one (createStatements()).
const std::vector<std::vector<const char*>> migrations = {
    // Values in typed columns, each run's exit status (that of a run of
    // schema 1 follows from its rows), each violation's class and rule.
    {
        addRunStatus,
        fillRunStatus,
        "ALTER TABLE qd_results ADD COLUMN value_type TEXT, ADD COLUMN value_real DOUBLE PRECISION, "
        "ADD COLUMN value_text TEXT",
        "UPDATE qd_results SET value_type = CASE WHEN value LIKE '[%' THEN 'Uint64Vector' ELSE 'Uint64' END, "
        "value_text = CASE WHEN value LIKE '[%' THEN value END",
        "ALTER TABLE qd_results ALTER COLUMN value_type SET NOT NULL, ALTER COLUMN value DROP NOT NULL, "
        "ALTER COLUMN value TYPE NUMERIC(20, 0) USING CASE WHEN value LIKE '[%' THEN NULL ELSE value::NUMERIC(20, 0) "
        "END",
        "ALTER TABLE qd_violations ADD COLUMN value_type TEXT, ADD COLUMN value_real DOUBLE PRECISION, "
        "ADD COLUMN value_text TEXT, ADD COLUMN baseline_class TEXT, ADD COLUMN limit_rule TEXT NOT NULL DEFAULT 'max'",
        "UPDATE qd_violations SET value_type = CASE WHEN value LIKE '[%' THEN 'Uint64Vector' ELSE 'Uint64' END, "
        "value_text = CASE WHEN value LIKE '[%' THEN value END",
        "ALTER TABLE qd_violations ALTER COLUMN value_type SET NOT NULL, ALTER COLUMN value DROP NOT NULL, "
        "ALTER COLUMN value TYPE NUMERIC(20, 0) USING CASE WHEN value LIKE '[%' THEN NULL ELSE value::NUMERIC(20, 0) "
        "END",
    },
    // The uuids the models gave, by which rows pair across runs.
    {
        "CREATE TABLE qd_artifacts (run BIGINT NOT NULL REFERENCES qd_runs (id), seq BIGINT NOT NULL, "
        "id TEXT NOT NULL, uuid TEXT NOT NULL, PRIMARY KEY (run, seq))",
    },
};

// The key of the advisory lock under which runs are written (and runs
// removed), so that the tables are set up once and numbers follow on.
constexpr long long writeLockKey = 0x71645f7363686d61LL;

// Where the store keeps its schema version.
const TableShape versionTable {"qd_schema", {"version"}};

// 1 MiB. stageResult() sends the buffer once it is at least this long, so it may run over by part
// of one row.
constexpr std::size_t copyChunk = std::size_t {1} << 20U;

// Takes the place of libpq's default, which prints the server's notices and warnings to standard
// error.
void ignoreNotice(void* /*unused*/, const char* /*message*/)
{
}

// `text` as a field of COPY's text format.
void appendCopyField(std::string& line, const std::string& text)
{
    // A tab parts fields, a line end parts rows and a backslash starts an escape, so each of them
    // is written as an escape. A text that is itself \N becomes \\N and so is not read back as
    // null.
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// libpq gives a null as an empty string, so a caller that must tell the two apart asks PQgetisnull
// first.
std::string field(const PGresult* result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

// A null reads as 0, since its text is empty.
std::int64_t integerField(const PGresult* result, int row, int column)
{
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

// One row of a query's result.
class PostgresRow : public StoredRow {
public:
    PostgresRow(const PGresult* result, int row) : result_(result), row_(row) { }

    std::string text(int column) const override { return field(result_, row_, column); }
    bool isNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
    std::int64_t integer(int column) const override { return integerField(result_, row_, column); }
    // The engine's numeric holds every count.
    std::optional<std::uint64_t> count(int column) const override
    {
        if (isNull(column)) {
            return std::nullopt;
        }
        return limitFromColumn(text(column), "value");
    }

private:
    // Borrowed from queryRows(), which frees the result when it returns: a row must not be kept
    // beyond the call it is given to.
    const PGresult* result_;
    int row_;
};

// A field of COPY's text format for `text`, \N when there is none.
void appendOptionalField(std::string& line, const std::optional<std::string>& text)
{
    if (text) {
        appendCopyField(line, *text);
    } else {
        // Null and empty stay apart: an empty text adds nothing between its tabs, while a missing
        // one adds this mark.
        line += "\\N";
    }
}

} // namespace

PostgresStore::PostgresStore(const std::string& uri, StoreAccess access)
    : uri_(uri), name_(maskedTarget(uri)), reading_(access == StoreAccess::ReadOnly), conn_(nullptr, PQfinish)
{
    // PQconnectdb gives null only when memory runs out. Any other failure gives a connection
    // object with a bad status, which must still be freed and which holds the reason that fail()
    // reports.
    conn_.reset(PQconnectdb(connectionUri(uri).c_str()));
    if (!conn_) {
        throw DashboardError(ErrorCategory::Store, name_ + ": cannot connect: out of memory");
    }
    PQsetNoticeProcessor(conn_.get(), ignoreNotice, nullptr);
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        fail("cannot connect", nullptr);
    }
    // Texts then pass both ways as UTF-8, whatever encoding the database itself uses.
    if (PQsetClientEncoding(conn_.get(), "UTF8") != 0) {
        fail("cannot use UTF-8", nullptr);
    }
    // The reading commands see one snapshot and can change nothing.
    if (reading_) {
        // Begun before readState(), so that the schema version found there fits the rows that
        // later queries read. The constructor leaves the transaction open for them.
        exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, "cannot read the store");
    }
    state_ = readState();
    // The last argument says whether an empty schema is refused too: with CreateIfMissing it is
    // accepted here, and its tables are made by the first write.
    refuseUnusable(state_, name_, access != StoreAccess::CreateIfMissing);
}

PostgresStore::~PostgresStore()
{
    // Called here because conn_ is still open and virtual calls still reach this class's
    // overrides; in the base's destructor neither would hold.
    abandonRun();
}

void PostgresStore::fail(const char* what, const PGresult* result) const
{
    // A statement's own result holds its error; without one, as when connecting or sending COPY
    // data, the connection's last error is used.
    std::string reason = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_.get());
    // libpq ends its messages with a line end, which would break the one-line message made below.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
        reason.pop_back();
    }
    throw DashboardError(ErrorCategory::Store, name_ + ": " + what + ": " + scrubbedMessage(reason, uri_));
}

PostgresStore::Result PostgresStore::exec(const char* sql, const std::vector<std::string>& params, const char* what)
{
    // Pointers into `params`, which stay good because PQexecParams returns only when the statement
    // is done. A text bound this way is never null, so a statement that needs nulls makes them
    // itself, as the insert of violations does with NULLIF.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params) {
        values.push_back(p.c_str());
    }
    // The null types let the server infer each parameter's type, and the final 0 asks for results
    // as text, which field() and integerField() rely on. This call takes a single statement, so
    // each migration step is a string of its own.
    Result result(
        PQexecParams(conn_.get(), sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
        PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    // PGRES_COPY_IN is the success of startRun()'s COPY. A null result, when memory runs out, has
    // the status of a fatal error and so fails here too.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN) {
        fail(what, result.get());
    }
    return result;
}

StoreState PostgresStore::readState()
{
    const Result schema = exec("SELECT current_schema() IS NOT NULL", {}, "cannot read the store's tables");
    if (field(schema.get(), 0, 0) != "t") {
        throw DashboardError(
            ErrorCategory::Store,
            name_ + ": no schema to keep the store's tables in (the search_path names none that exists)");
    }
    // Tables, views and the like of the schema the tables go to; sequences
    // and indices come with tables.
    const Result columns = exec("SELECT c.relname, a.attname FROM pg_catalog.pg_class c "
                                "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                                "WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace "
                                "WHERE nspname = current_schema()) "
                                "AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND a.attnum > 0 AND NOT a.attisdropped "
                                "ORDER BY c.relname, a.attnum",
                                {}, "cannot read the store's tables");
    FoundTables tables;
    for (int row = 0; row < PQntuples(columns.get()); ++row) {
        // The query sorts by table and column number, so each table's columns gather in the order
        // they were defined, as the comparison with versionTable below needs.
        tables[field(columns.get(), row, 0)].push_back(field(columns.get(), row, 1));
    }
    std::optional<long long> version;
    const auto versions = tables.find(versionTable.name);
    // The version is asked for only where qd_schema has exactly the expected column. On another
    // table of that name the query could fail, and a failed statement spoils the whole transaction
    // this may run in.
    if (versions != tables.end() && versions->second == versionTable.columns) {
        const Result found = exec("SELECT max(version) FROM qd_schema", {}, "cannot read the schema version");
        // max() over no rows still gives one row, holding null; the version then stays unset
        // instead of becoming 0.
        if (PQgetisnull(found.get(), 0, 0) == 0) {
            version = integerField(found.get(), 0, 0);
        }
    }
    return classifyStore(tables, version, {versionTable});
}

void PostgresStore::lockForWriting()
{
    // Waits for any other holder. The lock belongs to the transaction and goes with its commit or
    // rollback, so this must follow a BEGIN.
    exec("SELECT pg_advisory_xact_lock($1)", {std::to_string(writeLockKey)}, "cannot lock the store");
}

void PostgresStore::setUp(const StoreState& state)
{
    // An empty store is accepted here whatever the access was, as the statements below fill it.
    refuseUnusable(state, name_, false);
    if (state.kind == StoreState::Kind::Known && state.version == schemaVersion) {
        return;
    }
    if (state.kind == StoreState::Kind::Empty) {
        exec("CREATE TABLE qd_schema (version INTEGER NOT NULL)", {}, "cannot set up the store's tables");
    }
    for (const std::string& sql : setUpStatements(state, types, migrations)) {
        exec(sql.c_str(), {}, "cannot set up the store's tables");
    }
    // Replacing the row rather than adding one leaves a single version, and the caller's
    // transaction keeps readers from seeing the moment with none.
    exec("DELETE FROM qd_schema", {}, "cannot set the schema version");
    exec("INSERT INTO qd_schema (version) VALUES ($1)", {std::to_string(schemaVersion)},
         "cannot set the schema version");
}

void PostgresStore::startRun()
{
    if (reading_) {
        throw std::logic_error("PostgresStore::startRun: the store is open to read");
    }
    exec("BEGIN", {}, "cannot begin the run");
    // Rows are numbered from 0 in each run, and the reading queries sort by this number to give
    // them back in the order they came.
    seq_ = 0;
    // The results wait here; the run takes its number, and its place in
    // the tables, only when it is committed.
    exec("CREATE TEMP TABLE qd_staged_results (seq BIGINT NOT NULL, metric TEXT NOT NULL, artifacts TEXT NOT NULL, "
         "for_ids TEXT NOT NULL, value_type TEXT NOT NULL, value NUMERIC(20, 0), value_text TEXT) ON COMMIT DROP",
         {}, "cannot stage the run's results");
    exec("COPY qd_staged_results (seq, metric, artifacts, for_ids, value_type, value, value_text) FROM STDIN", {},
         "cannot stage the run's results");
    // Set only once the COPY has begun, so that dropRun() does not try to end one that failed to
    // start.
    copying_ = true;
    copyBuffer_.clear();
}

void PostgresStore::stageResult(const StoredResult& result)
{
    const ResultColumns columns = resultColumns(result);
    const ValueColumns& value = columns.value;
    // The fields follow the column order of startRun()'s COPY. A first result with a count of 42
    // and no text begins with 0 and ends with 42, a tab and \N.
    copyBuffer_ += std::to_string(seq_++);
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, columns.metric);
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, columns.artifacts);
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, columns.forIds);
    copyBuffer_ += '\t';
    copyBuffer_ += value.type;
    copyBuffer_ += '\t';
    copyBuffer_ += value.count ? std::to_string(*value.count) : std::string("\\N");
    copyBuffer_ += '\t';
    appendOptionalField(copyBuffer_, value.text);
    copyBuffer_ += '\n';
    if (copyBuffer_.size() >= copyChunk) {
        flushCopy();
    }
}

void PostgresStore::flushCopy()
{
    // An empty buffer sends nothing, as when a run had no results or the last chunk has just gone.
    if (!copyBuffer_.empty()
        && PQputCopyData(conn_.get(), copyBuffer_.data(), static_cast<int>(copyBuffer_.size())) != 1) {
        fail("cannot write the run's results", nullptr);
    }
    copyBuffer_.clear();
}

// Throws only when ending a COPY that is not abandoned.
void PostgresStore::endCopy(const char* abandoned)
{
    // Cleared before anything can throw: when ending the COPY fails, writeRun() calls dropRun(),
    // which must not end it a second time.
    copying_ = false;
    // A null text ends the COPY normally, while any other makes the server fail it with that text.
    // That failure is wanted, so it is not reported.
    if (PQputCopyEnd(conn_.get(), abandoned) != 1 && abandoned == nullptr) {
        fail("cannot write the run's results", nullptr);
    }
    // The outcome of the COPY, then the end of the command's results.
    Result outcome(PQgetResult(conn_.get()), PQclear);
    // libpq takes the next command only after the results have been read up to null.
    for (PGresult* more = PQgetResult(conn_.get()); more != nullptr; more = PQgetResult(conn_.get())) {
        PQclear(more);
    }
    if (abandoned == nullptr && PQresultStatus(outcome.get()) != PGRES_COMMAND_OK) {
        fail("cannot write the run's results", outcome.get());
    }
}

std::int64_t PostgresStore::writeRun(int status, const std::function<void()>& locked)
{
    const OpenRun& open = getOpenRun();
    const RunInfo info = storableInfo(open.info);
    std::string run;
    try {
        // The part of a chunk still waiting must go before the COPY ends, and the COPY must end
        // before any statement below can run.
        flushCopy();
        endCopy(nullptr);
        // One writer at a time from here to the end of the transaction, so
        // that the tables are set up once and each run's number is one
        // above the last, with no gap a failed run could leave.
        lockForWriting();
        if (locked) {
            // Runs under the lock but before the tables are touched; if it throws, the whole run
            // is rolled back.
            locked();
        }
        // Read again under the lock, because another writer may have set up or migrated the tables
        // since the constructor looked.
        setUp(readState());
        // Above the runs there are and any removed: the sequence keeps the
        // highest number given.
        const Result next = exec("SELECT greatest((SELECT coalesce(max(id), 0) FROM qd_runs), coalesce("
                                 "pg_sequence_last_value(pg_get_serial_sequence('qd_runs', 'id')::regclass), 0)) + 1",
                                 {}, "cannot number the run");
        // With 5 the highest run left but the sequence at 7, because runs 6 and 7 were removed,
        // this is 8. In a new store both parts are 0 and it is 1.
        run = field(next.get(), 0, 0);
        exec("INSERT INTO qd_runs (id, time, label, model, digest, status) VALUES ($1, $2, $3, $4, $5, $6)",
             {run, info.time, info.label, info.model, info.digest, std::to_string(status)}, "cannot write the run");
        // The server copies the staged rows itself, so they do not travel again, and they keep
        // their seq. The temporary table goes at COMMIT.
        exec("INSERT INTO qd_results (run, seq, metric, artifacts, for_ids, value_type, value, value_text) "
             "SELECT $1, seq, metric, artifacts, for_ids, value_type, value, value_text FROM qd_staged_results",
             {run}, "cannot write the run's results");
        for (std::size_t i = 0; i < open.errors.size(); ++i) {
            ErrorColumns e = errorColumns(open.errors[i]);
            exec("INSERT INTO qd_errors (run, seq, metric, for_ids, message) VALUES ($1, $2, $3, $4, $5)",
                 {run, std::to_string(i), std::move(e.metric), std::move(e.forIds), std::move(e.message)},
                 "cannot write the run's errors");
        }
        for (std::size_t i = 0; i < open.violations.size(); ++i) {
            ViolationColumns v = violationColumns(open.violations[i]);
            const ValueColumns& value = v.row.value;
            // Empty texts stand for nulls among the parameters. NULLIF turns them back before the
            // cast, since '' is no valid NUMERIC: a count of 42 goes as '42', a missing one as ''
            // and is stored as null.
            exec("INSERT INTO qd_violations (run, seq, metric, artifacts, for_ids, value_type, value, value_text, "
                 "limit_value, baseline_class, limit_rule) "
                 "VALUES ($1, $2, $3, $4, $5, $6, NULLIF($7, '')::NUMERIC, NULLIF($8, ''), $9, NULLIF($10, ''), $11)",
                 {run, std::to_string(i), std::move(v.row.metric), std::move(v.row.artifacts), std::move(v.row.forIds),
                  std::string(value.type), value.count ? std::to_string(*value.count) : std::string(),
                  value.text.value_or(std::string()), std::move(v.limit), std::string(v.violationClass),
                  std::string(v.rule)},
                 "cannot write the run's violations");
        }
        for (std::size_t i = 0; i < open.uuids.size(); ++i) {
            exec("INSERT INTO qd_artifacts (run, seq, id, uuid) VALUES ($1, $2, $3, $4)",
                 {run, std::to_string(i), storableText(open.uuids[i].id), open.uuids[i].uuid.toString()},
                 "cannot write the run's artifacts");
        }
        // Set last, as it is not undone with the transaction.
        exec("SELECT setval(pg_get_serial_sequence('qd_runs', 'id'), $1)", {run}, "cannot number the run");
        exec("COMMIT", {}, "cannot write the run");
    } catch (...) {
        dropRun();
        throw;
    }
    // Changed only after the COMMIT, so a run that failed leaves the state as it was; from here on
    // reads use the current schema's queries.
    state_ = StoreState {StoreState::Kind::Known, schemaVersion, ""};
    return std::strtoll(run.c_str(), nullptr, 10);
}

void PostgresStore::dropRun()
{
    if (copying_) {
        copyBuffer_.clear();
        // An open COPY must be ended before the connection can take the ROLLBACK.
        endCopy("run abandoned");
    }
    // The outcome is not looked at, as this also runs while another error is on its way. Undoing
    // the transaction removes the temporary table too, so the next startRun() can create it again.
    PQclear(PQexec(conn_.get(), "ROLLBACK"));
}

void PostgresStore::queryRows(const char* sql, std::optional<std::int64_t> run,
                              const std::function<void(const StoredRow&)>& each)
{
    // The number of parameters must match the statement: one that names $1 needs `run`, and one
    // without it, such as runsQuery()'s, needs none.
    const Result result = exec(sql, run ? std::vector<std::string> {std::to_string(*run)} : std::vector<std::string> {},
                               "cannot read the store");
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        each(PostgresRow(result.get(), row));
    }
}

PruneCount PostgresStore::pruneRuns(const std::vector<std::int64_t>& ids,
                                    const std::function<void(const PruneCount&)>& beforeCommit)
{
    exec("BEGIN", {}, "cannot remove runs");
    try {
        lockForWriting();
        // Brings an older store up to date first, as the statements below name qd_artifacts, which
        // schemas before 3 do not have.
        setUp(readState());
        PruneCount count;
        // A run's rows go before the run itself, because qd_artifacts refers to qd_runs. An id
        // that is not there, or comes twice, removes nothing more and adds 0 to the counts.
        for (const std::int64_t id : ids) {
            const std::string run = std::to_string(id);
            for (const char* sql :
                 {"DELETE FROM qd_results WHERE run = $1", "DELETE FROM qd_errors WHERE run = $1",
                  "DELETE FROM qd_violations WHERE run = $1", "DELETE FROM qd_artifacts WHERE run = $1"}) {
                const Result removed = exec(sql, {run}, "cannot remove runs");
                // PQcmdTuples gives the number of rows removed as text. `rows` counts those of the
                // four tables, and the runs are counted apart.
                count.rows += std::strtoull(PQcmdTuples(removed.get()), nullptr, 10);
            }
            const Result removed = exec("DELETE FROM qd_runs WHERE id = $1", {run}, "cannot remove runs");
            count.runs += std::strtoull(PQcmdTuples(removed.get()), nullptr, 10);
        }
        if (beforeCommit) {
            // Sees the final counts while the removal can still be undone: throwing here leads to
            // the ROLLBACK.
            beforeCommit(count);
        }
        exec("COMMIT", {}, "cannot remove runs");
        return count;
    } catch (...) {
        PQclear(PQexec(conn_.get(), "ROLLBACK"));
        throw;
    }
}

} // namespace qddash
