#include "dashboard/store/PostgresStore.hpp"

#include "dashboard/store/StoreError.hpp"
#include "dashboard/store/StoreTarget.hpp"
#include "dashboard/store/StoredText.hpp"

#include <libpq-fe.h>

#include <array>
#include <cstdlib>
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
}};

// The key of the advisory lock under which the schema is set up, so that
// first runs at the same time create the tables once.
constexpr long long schemaLockKey = 0x71645f7363686d61LL;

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

} // namespace

PostgresStore::PostgresStore(const std::string& uri) : uri_(uri), name_(maskedTarget(uri))
{
    conn_ = PQconnectdb(uri.c_str());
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
        migrate();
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

void PostgresStore::migrate()
{
    // The common case, a store of this schema, needs no write.
    const Result present = exec("SELECT to_regclass('qd_schema') IS NOT NULL", {}, "cannot read the schema version");
    if (field(present.get(), 0, 0) == "t") {
        const Result version = exec("SELECT max(version) FROM qd_schema", {}, "cannot read the schema version");
        if (PQgetisnull(version.get(), 0, 0) == 0) {
            const std::int64_t found = integerField(version.get(), 0, 0);
            if (found == schemaVersion) {
                return;
            }
            if (found > schemaVersion) {
                refuseNewerSchema(name_, found);
            }
        }
    }
    exec("BEGIN", {}, "cannot set up the store's tables");
    try {
        exec("SELECT pg_advisory_xact_lock($1)", {std::to_string(schemaLockKey)}, "cannot lock the schema");
        exec("CREATE TABLE IF NOT EXISTS qd_schema (version INTEGER NOT NULL)", {}, "cannot set up the store's tables");
        const Result current = exec("SELECT max(version) FROM qd_schema", {}, "cannot read the schema version");
        std::int64_t version = PQgetisnull(current.get(), 0, 0) != 0 ? 0 : integerField(current.get(), 0, 0);
        if (version > schemaVersion) {
            refuseNewerSchema(name_, version);
        }
        for (; version < schemaVersion; ++version) {
            for (const char* sql : migrations[static_cast<std::size_t>(version)]) {
                exec(sql, {}, "cannot set up the store's tables");
            }
        }
        exec("DELETE FROM qd_schema", {}, "cannot set the schema version");
        exec("INSERT INTO qd_schema (version) VALUES ($1)", {std::to_string(schemaVersion)},
             "cannot set the schema version");
        exec("COMMIT", {}, "cannot set up the store's tables");
    } catch (...) {
        PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

void PostgresStore::beginRun(const RunInfo& info)
{
    if (runOpen_) {
        throw std::logic_error("PostgresStore::beginRun: a run is already open");
    }
    exec("BEGIN", {}, "cannot begin the run");
    runOpen_ = true;
    const Result run
        = exec("INSERT INTO qd_runs (time, label, model, digest) VALUES ($1, $2, $3, $4) RETURNING id",
               {storableText(info.time), storableText(info.label), storableText(info.model), storableText(info.digest)},
               "cannot write the run");
    run_ = integerField(run.get(), 0, 0);
    seq_ = 0;
    errors_.clear();
    violations_.clear();
    exec("COPY qd_results (run, seq, metric, artifacts, for_ids, value) FROM STDIN", {},
         "cannot write the run's results");
    copying_ = true;
    copyBuffer_.clear();
}

void PostgresStore::addResult(const StoredResult& result)
{
    if (!copying_) {
        throw std::logic_error("PostgresStore::addResult: no run is open");
    }
    copyBuffer_ += std::to_string(run_);
    copyBuffer_ += '\t';
    copyBuffer_ += std::to_string(seq_++);
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, storableText(result.metric));
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, idsColumn(result.artifacts));
    copyBuffer_ += '\t';
    appendCopyField(copyBuffer_, idsColumn(result.forIds));
    copyBuffer_ += '\t';
    copyBuffer_ += valueColumn(result.value);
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

std::int64_t PostgresStore::commitRun()
{
    if (!runOpen_) {
        throw std::logic_error("PostgresStore::commitRun: no run is open");
    }
    try {
        flushCopy();
        endCopy(nullptr);
        const std::string run = std::to_string(run_);
        for (std::size_t i = 0; i < errors_.size(); ++i) {
            const StoredError& e = errors_[i];
            exec("INSERT INTO qd_errors (run, seq, metric, for_ids, message) VALUES ($1, $2, $3, $4, $5)",
                 {run, std::to_string(i), storableText(e.metric), idsColumn(e.forIds), storableText(e.message)},
                 "cannot write the run's errors");
        }
        for (std::size_t i = 0; i < violations_.size(); ++i) {
            const StoredViolation& v = violations_[i];
            exec("INSERT INTO qd_violations (run, seq, metric, artifacts, for_ids, value, limit_value) "
                 "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                 {run, std::to_string(i), storableText(v.metric), idsColumn(v.artifacts), idsColumn(v.forIds),
                  valueColumn(v.value), limitColumn(v.limit)},
                 "cannot write the run's violations");
        }
        exec("COMMIT", {}, "cannot write the run");
    } catch (...) {
        abandonRun();
        throw;
    }
    runOpen_ = false;
    return run_;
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
    const Result result
        = exec("SELECT id, time, label, model, digest FROM qd_runs ORDER BY id", {}, "cannot read the runs");
    std::vector<RunRecord> runs;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        runs.push_back(RunRecord {integerField(result.get(), row, 0),
                                  RunInfo {field(result.get(), row, 1), field(result.get(), row, 2),
                                           field(result.get(), row, 3), field(result.get(), row, 4)}});
    }
    return runs;
}

std::vector<StoredResult> PostgresStore::getResults(std::int64_t run)
{
    const Result result = exec("SELECT metric, artifacts, for_ids, value FROM qd_results WHERE run = $1 ORDER BY seq",
                               {std::to_string(run)}, "cannot read the results");
    std::vector<StoredResult> results;
    results.reserve(static_cast<std::size_t>(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        results.push_back(StoredResult {
            field(result.get(), row, 0), idsFromColumn(field(result.get(), row, 1), "artifacts"),
            idsFromColumn(field(result.get(), row, 2), "for"), valueFromColumn(field(result.get(), row, 3), "value")});
    }
    return results;
}

std::vector<StoredError> PostgresStore::getErrors(std::int64_t run)
{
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
    const Result result = exec("SELECT metric, artifacts, for_ids, value, limit_value FROM qd_violations "
                               "WHERE run = $1 ORDER BY seq",
                               {std::to_string(run)}, "cannot read the violations");
    std::vector<StoredViolation> violations;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        violations.push_back(StoredViolation {
            field(result.get(), row, 0), idsFromColumn(field(result.get(), row, 1), "artifacts"),
            idsFromColumn(field(result.get(), row, 2), "for"), valueFromColumn(field(result.get(), row, 3), "value"),
            limitFromColumn(field(result.get(), row, 4), "limit")});
    }
    return violations;
}

} // namespace qddash
