#include "dashboard/store/PostgresStore.hpp"

#include "dashboard/store/StoreError.hpp"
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

// Each entry brings the schema from its index to the next version; the
// tables are those of the SQLite store, in this engine's types.
const std::array<std::vector<const char*>, RunStore::schemaVersion> migrations = {{
    {
        "CREATE TABLE qd_runs (id BIGSERIAL PRIMARY KEY, time TEXT NOT NULL, label TEXT NOT NULL, "
        "model TEXT NOT NULL, digest TEXT NOT NULL)",
        "CREATE TABLE qd_results (run BIGINT NOT NULL REFERENCES qd_runs (id), seq BIGINT NOT NULL, "
        "metric TEXT NOT NULL, artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value TEXT NOT NULL, "
        "PRIMARY KEY (run, seq))",
        "CREATE TABLE qd_errors (run BIGINT NOT NULL REFERENCES qd_runs (id), seq BIGINT NOT NULL, "
        "metric TEXT NOT NULL, for_ids TEXT NOT NULL, message TEXT NOT NULL, PRIMARY KEY (run, seq))",
        "CREATE TABLE qd_violations (run BIGINT NOT NULL REFERENCES qd_runs (id), seq BIGINT NOT NULL, "
        "metric TEXT NOT NULL, artifacts TEXT NOT NULL, for_ids TEXT NOT NULL, value TEXT NOT NULL, "
        "limit_value TEXT NOT NULL, PRIMARY KEY (run, seq))",
    },
    // Values in typed columns, each run's exit status (that of a run of
    // schema 1 follows from its rows), each violation's class and rule.
    {
        "ALTER TABLE qd_runs ADD COLUMN status INTEGER NOT NULL DEFAULT 0",
        "UPDATE qd_runs SET status = CASE WHEN EXISTS (SELECT 1 FROM qd_violations v WHERE v.run = qd_runs.id) "
        "THEN 3 WHEN EXISTS (SELECT 1 FROM qd_errors e WHERE e.run = qd_runs.id) THEN 1 ELSE 0 END",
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
}};

// The key of the advisory lock under which runs are written (and runs
// removed), so that the tables are set up once and numbers follow on.
constexpr long long writeLockKey = 0x71645f7363686d61LL;

// Where the store keeps its schema version.
const TableShape versionTable {"qd_schema", {"version"}};

constexpr std::size_t copyChunk = std::size_t {1} << 20U;

void ignoreNotice(void* /*unused*/, const char* /*message*/)
{
}

// `text` as a field of COPY's text format.
void appendCopyField(std::string& line, const std::string& text)
{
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

std::string field(const PGresult* result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

std::int64_t integerField(const PGresult* result, int row, int column)
{
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

std::optional<std::string> optionalField(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column) != 0) {
        return std::nullopt;
    }
    return field(result, row, column);
}

// A value read at `column` in the store's schema: schema 1's text column, or
// schema 2's type, integer and text columns.
ResultValue valueField(const PGresult* result, int row, int column, std::int64_t version)
{
    if (version < 2) {
        return valueFromColumn(field(result, row, column), "value");
    }
    std::optional<std::uint64_t> count;
    if (PQgetisnull(result, row, column + 1) == 0) {
        count = limitFromColumn(field(result, row, column + 1), "value");
    }
    return valueFromColumns(field(result, row, column), count, optionalField(result, row, column + 2), "value");
}

// A field of COPY's text format for `text`, \N when there is none.
void appendOptionalField(std::string& line, const std::optional<std::string>& text)
{
    if (text) {
        appendCopyField(line, *text);
    } else {
        line += "\\N";
    }
}

} // namespace

PostgresStore::PostgresStore(const std::string& uri, StoreAccess access)
    : uri_(uri), name_(maskedTarget(uri)), reading_(access == StoreAccess::readOnly)
{
    conn_ = PQconnectdb(connectionUri(uri).c_str());
    if (conn_ == nullptr) {
        throw StoreError(name_ + ": cannot connect: out of memory");
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    try {
        if (PQstatus(conn_) != CONNECTION_OK) {
            fail("cannot connect", nullptr);
        }
        if (PQsetClientEncoding(conn_, "UTF8") != 0) {
            fail("cannot use UTF-8", nullptr);
        }
        // The reading commands see one snapshot and can change nothing.
        if (reading_) {
            exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, "cannot read the store");
        }
        state_ = readState();
        refuseUnusable(state_, name_, access != StoreAccess::createIfMissing);
    } catch (...) {
        PQfinish(conn_);
        throw;
    }
}

PostgresStore::~PostgresStore()
{
    abandonRun();
    PQfinish(conn_);
}

void PostgresStore::fail(const char* what, const PGresult* result) const
{
    std::string reason = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
        reason.pop_back();
    }
    throw StoreError(name_ + ": " + what + ": " + scrubbedMessage(reason, uri_));
}

PostgresStore::Result PostgresStore::exec(const char* sql, const std::vector<std::string>& params, const char* what)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params) {
        values.push_back(p.c_str());
    }
    Result result(
        PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
        PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN) {
        fail(what, result.get());
    }
    return result;
}

StoreState PostgresStore::readState()
{
    const Result schema = exec("SELECT current_schema() IS NOT NULL", {}, "cannot read the store's tables");
    if (field(schema.get(), 0, 0) != "t") {
        throw StoreError(name_ + ": no schema to keep the store's tables in (the search_path names none that exists)");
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
        tables[field(columns.get(), row, 0)].push_back(field(columns.get(), row, 1));
    }
    std::optional<long long> version;
    const auto versions = tables.find(versionTable.name);
    if (versions != tables.end() && versions->second == versionTable.columns) {
        const Result found = exec("SELECT max(version) FROM qd_schema", {}, "cannot read the schema version");
        if (PQgetisnull(found.get(), 0, 0) == 0) {
            version = integerField(found.get(), 0, 0);
        }
    }
    return classifyStore(tables, version, {versionTable});
}

void PostgresStore::lockForWriting()
{
    exec("SELECT pg_advisory_xact_lock($1)", {std::to_string(writeLockKey)}, "cannot lock the store");
}

void PostgresStore::setUp(const StoreState& state)
{
    refuseUnusable(state, name_, false);
    if (state.kind == StoreState::Kind::known && state.version == schemaVersion) {
        return;
    }
    if (state.kind == StoreState::Kind::empty) {
        exec("CREATE TABLE qd_schema (version INTEGER NOT NULL)", {}, "cannot set up the store's tables");
    }
    for (long long version = state.kind == StoreState::Kind::empty ? 0 : state.version; version < schemaVersion;
         ++version) {
        for (const char* sql : migrations[static_cast<std::size_t>(version)]) {
            exec(sql, {}, "cannot set up the store's tables");
        }
    }
    exec("DELETE FROM qd_schema", {}, "cannot set the schema version");
    exec("INSERT INTO qd_schema (version) VALUES ($1)", {std::to_string(schemaVersion)},
         "cannot set the schema version");
}

void PostgresStore::beginRun(const RunInfo& info)
{
    if (runOpen_ || reading_) {
        throw std::logic_error("PostgresStore::beginRun: a run is already open, or the store is open to read");
    }
    exec("BEGIN", {}, "cannot begin the run");
    runOpen_ = true;
    info_ = info;
    seq_ = 0;
    errors_.clear();
    violations_.clear();
    // The results wait here; the run takes its number, and its place in
    // the tables, only when it is committed.
    exec("CREATE TEMP TABLE qd_staged_results (seq BIGINT NOT NULL, metric TEXT NOT NULL, artifacts TEXT NOT NULL, "
         "for_ids TEXT NOT NULL, value_type TEXT NOT NULL, value NUMERIC(20, 0), value_text TEXT) ON COMMIT DROP",
         {}, "cannot stage the run's results");
    exec("COPY qd_staged_results (seq, metric, artifacts, for_ids, value_type, value, value_text) FROM STDIN", {},
         "cannot stage the run's results");
    copying_ = true;
    copyBuffer_.clear();
}

void PostgresStore::addResult(const StoredResult& result)
{
    if (!copying_) {
        throw std::logic_error("PostgresStore::addResult: no run is open");
    }
    copyBuffer_ += std::to_string(seq_++);
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, storableText(result.metric));
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, idsColumn(result.artifacts));
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, idsColumn(result.forIds));
    const ValueColumns value = valueColumns(result.value);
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
    if (!copyBuffer_.empty() && PQputCopyData(conn_, copyBuffer_.data(), static_cast<int>(copyBuffer_.size())) != 1) {
        fail("cannot write the run's results", nullptr);
    }
    copyBuffer_.clear();
}

// Throws only when ending a COPY that is not abandoned.
void PostgresStore::endCopy(const char* abandoned)
{
    copying_ = false;
    if (PQputCopyEnd(conn_, abandoned) != 1 && abandoned == nullptr) {
        fail("cannot write the run's results", nullptr);
    }
    // The outcome of the COPY, then the end of the command's results.
    Result outcome(PQgetResult(conn_), PQclear);
    for (PGresult* more = PQgetResult(conn_); more != nullptr; more = PQgetResult(conn_)) {
        PQclear(more);
    }
    if (abandoned == nullptr && PQresultStatus(outcome.get()) != PGRES_COMMAND_OK) {
        fail("cannot write the run's results", outcome.get());
    }
}

void PostgresStore::addError(const StoredError& error)
{
    if (!runOpen_) {
        throw std::logic_error("PostgresStore::addError: no run is open");
    }
    errors_.push_back(error);
}

void PostgresStore::addViolation(const StoredViolation& violation)
{
    if (!runOpen_) {
        throw std::logic_error("PostgresStore::addViolation: no run is open");
    }
    violations_.push_back(violation);
}

std::int64_t PostgresStore::commitRun(int status)
{
    if (!runOpen_) {
        throw std::logic_error("PostgresStore::commitRun: no run is open");
    }
    std::string run;
    try {
        flushCopy();
        endCopy(nullptr);
        // One writer at a time from here to the end of the transaction, so
        // that the tables are set up once and each run's number is one
        // above the last, with no gap a failed run could leave.
        lockForWriting();
        setUp(readState());
        // Above the runs there are and any removed: the sequence keeps the
        // highest number given.
        const Result next = exec("SELECT greatest((SELECT coalesce(max(id), 0) FROM qd_runs), coalesce("
                                 "pg_sequence_last_value(pg_get_serial_sequence('qd_runs', 'id')::regclass), 0)) + 1",
                                 {}, "cannot number the run");
        run = field(next.get(), 0, 0);
        exec("INSERT INTO qd_runs (id, time, label, model, digest, status) VALUES ($1, $2, $3, $4, $5, $6)",
             {run, storableText(info_.time), storableText(info_.label), storableText(info_.model),
              storableText(info_.digest), std::to_string(status)},
             "cannot write the run");
        exec("INSERT INTO qd_results (run, seq, metric, artifacts, for_ids, value_type, value, value_text) "
             "SELECT $1, seq, metric, artifacts, for_ids, value_type, value, value_text FROM qd_staged_results",
             {run}, "cannot write the run's results");
        for (std::size_t i = 0; i < errors_.size(); ++i) {
            const StoredError& e = errors_[i];
            exec("INSERT INTO qd_errors (run, seq, metric, for_ids, message) VALUES ($1, $2, $3, $4, $5)",
                 {run, std::to_string(i), storableText(e.metric), idsColumn(e.forIds), storableText(e.message)},
                 "cannot write the run's errors");
        }
        for (std::size_t i = 0; i < violations_.size(); ++i) {
            const StoredViolation& v = violations_[i];
            const ValueColumns value = valueColumns(v.value);
            const std::string_view violationClass = classText(v.violationClass);
            exec("INSERT INTO qd_violations (run, seq, metric, artifacts, for_ids, value_type, value, value_text, "
                 "limit_value, baseline_class, limit_rule) "
                 "VALUES ($1, $2, $3, $4, $5, $6, NULLIF($7, '')::NUMERIC, NULLIF($8, ''), $9, NULLIF($10, ''), $11)",
                 {run, std::to_string(i), storableText(v.metric), idsColumn(v.artifacts), idsColumn(v.forIds),
                  std::string(value.type), value.count ? std::to_string(*value.count) : std::string(),
                  value.text.value_or(std::string()), limitColumn(v.limit), std::string(violationClass),
                  std::string(ruleText(v.rule))},
                 "cannot write the run's violations");
        }
        // Set last, as it is not undone with the transaction.
        exec("SELECT setval(pg_get_serial_sequence('qd_runs', 'id'), $1)", {run}, "cannot number the run");
        exec("COMMIT", {}, "cannot write the run");
    } catch (...) {
        abandonRun();
        throw;
    }
    runOpen_ = false;
    state_ = StoreState {StoreState::Kind::known, schemaVersion, ""};
    return std::strtoll(run.c_str(), nullptr, 10);
}

void PostgresStore::abandonRun()
{
    if (copying_) {
        copyBuffer_.clear();
        endCopy("run abandoned");
    }
    if (runOpen_) {
        runOpen_ = false;
        PQclear(PQexec(conn_, "ROLLBACK"));
    }
}

std::vector<RunRecord> PostgresStore::getRuns()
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
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id AND v.baseline_class IS DISTINCT FROM 'kept'), "
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id AND v.baseline_class = 'kept') "
          "FROM qd_runs r ORDER BY id";
    const Result result = exec(sql, {}, "cannot read the runs");
    std::vector<RunRecord> runs;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        RunRecord run {integerField(result.get(), row, 0),
                       RunInfo {field(result.get(), row, 1), field(result.get(), row, 2), field(result.get(), row, 3),
                                field(result.get(), row, 4)}};
        run.status = static_cast<int>(integerField(result.get(), row, 5));
        run.failing = static_cast<std::size_t>(integerField(result.get(), row, 6));
        run.kept = static_cast<std::size_t>(integerField(result.get(), row, 7));
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<StoredResult> PostgresStore::getResults(std::int64_t run)
{
    if (state_.kind == StoreState::Kind::empty) {
        return {};
    }
    const Result result = exec(state_.version < 2 ? "SELECT metric, artifacts, for_ids, value FROM qd_results "
                                                    "WHERE run = $1 ORDER BY seq"
                                                  : "SELECT metric, artifacts, for_ids, value_type, value, value_text "
                                                    "FROM qd_results WHERE run = $1 ORDER BY seq",
                               {std::to_string(run)}, "cannot read the results");
    std::vector<StoredResult> results;
    results.reserve(static_cast<std::size_t>(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        results.push_back(StoredResult {
            field(result.get(), row, 0), idsFromColumn(field(result.get(), row, 1), "artifacts"),
            idsFromColumn(field(result.get(), row, 2), "for"), valueField(result.get(), row, 3, state_.version)});
    }
    return results;
}

std::vector<StoredError> PostgresStore::getErrors(std::int64_t run)
{
    if (state_.kind == StoreState::Kind::empty) {
        return {};
    }
    const Result result = exec("SELECT metric, for_ids, message FROM qd_errors WHERE run = $1 ORDER BY seq",
                               {std::to_string(run)}, "cannot read the errors");
    std::vector<StoredError> errors;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        errors.push_back(StoredError {field(result.get(), row, 0), idsFromColumn(field(result.get(), row, 1), "for"),
                                      field(result.get(), row, 2)});
    }
    return errors;
}

std::vector<StoredViolation> PostgresStore::getViolations(std::int64_t run)
{
    if (state_.kind == StoreState::Kind::empty) {
        return {};
    }
    const Result result
        = exec(state_.version < 2 ? "SELECT metric, artifacts, for_ids, limit_value, value FROM qd_violations "
                                    "WHERE run = $1 ORDER BY seq"
                                  : "SELECT metric, artifacts, for_ids, limit_value, "
                                    "coalesce(baseline_class, ''), limit_rule, value_type, value, value_text "
                                    "FROM qd_violations WHERE run = $1 ORDER BY seq",
               {std::to_string(run)}, "cannot read the violations");
    std::vector<StoredViolation> violations;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const PGresult* r = result.get();
        StoredViolation v {field(r, row, 0),
                           idsFromColumn(field(r, row, 1), "artifacts"),
                           idsFromColumn(field(r, row, 2), "for"),
                           valueField(r, row, state_.version < 2 ? 4 : 6, state_.version),
                           limitFromColumn(field(r, row, 3), "limit"),
                           ViolationClass::unclassified,
                           LimitRule::max};
        if (state_.version >= 2) {
            v.violationClass = classFromText(field(r, row, 4));
            v.rule = ruleFromText(field(r, row, 5));
        }
        violations.push_back(std::move(v));
    }
    return violations;
}

PruneCount PostgresStore::pruneRuns(const std::vector<std::int64_t>& ids)
{
    exec("BEGIN", {}, "cannot remove runs");
    try {
        lockForWriting();
        setUp(readState());
        PruneCount count;
        for (const std::int64_t id : ids) {
            const std::string run = std::to_string(id);
            for (const char* sql : {"DELETE FROM qd_results WHERE run = $1", "DELETE FROM qd_errors WHERE run = $1",
                                    "DELETE FROM qd_violations WHERE run = $1"}) {
                const Result removed = exec(sql, {run}, "cannot remove runs");
                count.rows += std::strtoull(PQcmdTuples(removed.get()), nullptr, 10);
            }
            const Result removed = exec("DELETE FROM qd_runs WHERE id = $1", {run}, "cannot remove runs");
            count.runs += std::strtoull(PQcmdTuples(removed.get()), nullptr, 10);
        }
        exec("COMMIT", {}, "cannot remove runs");
        return count;
    } catch (...) {
        PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

} // namespace qddash
