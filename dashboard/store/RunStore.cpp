/*
 * Keeps the state of the open run and turns an engine's rows into records, leaving storage to the
 * engine's virtual methods. beginRun() fills run_, the add methods require it, and commitRun() or
 * abandonRun() clears it. Results go straight to the engine's staging, while errors, violations
 * and uuids gather in run_ until writeRun() reads them. Queries that differ between schemas are
 * chosen by the version the store was found in.
 */
#include "dashboard/store/RunStore.hpp"

#include "dashboard/store/PostgresStore.hpp"
#include "dashboard/store/RowCodec.hpp"
#include "dashboard/store/SqliteStore.hpp"
#include "dashboard/store/StoreTarget.hpp"

#include <stdexcept>

namespace qddash {

namespace {

void requireOpen(const std::optional<OpenRun>& run, const char* what)
{
    if (!run) {
        throw std::logic_error(std::string("RunStore::") + what + ": no run is open");
    }
}

} // namespace

// Does not drop an open run: the engine's part is already destroyed here, so dropRun() can only be
// called from the engine's own destructor, as SqliteStore does through abandonRun().
RunStore::~RunStore() = default;

void RunStore::beginRun(const RunInfo& info)
{
    if (run_) {
        throw std::logic_error("RunStore::beginRun: a run is already open");
    }
    // Set before startRun(), so that the engine can already use getOpenRun(). If startRun()
    // throws, it is cleared again and a later beginRun() is not refused.
    run_ = OpenRun {info, {}, {}, {}};
    try {
        startRun();
    } catch (...) {
        run_.reset();
        throw;
    }
}

void RunStore::addResult(const StoredResult& result)
{
    requireOpen(run_, "addResult");
    stageResult(result);
}

void RunStore::addError(const StoredError& error)
{
    requireOpen(run_, "addError");
    run_->errors.push_back(error);
}

void RunStore::addViolation(const StoredViolation& violation)
{
    requireOpen(run_, "addViolation");
    run_->violations.push_back(violation);
}

void RunStore::addGivenUuid(const GivenUuid& uuid)
{
    requireOpen(run_, "addGivenUuid");
    run_->uuids.push_back(uuid);
}

std::int64_t RunStore::commitRun(int status, const std::function<void()>& locked)
{
    requireOpen(run_, "commitRun");
    try {
        // The engine reads run_ through getOpenRun() while writing, so it is cleared only
        // afterwards. On failure writeRun() itself undoes the staging and the write, which is why
        // dropRun() is not called here.
        const std::int64_t id = writeRun(status, locked);
        run_.reset();
        return id;
    } catch (...) {
        run_.reset();
        throw;
    }
}

void RunStore::abandonRun()
{
    // Does nothing without an open run, so it can be called again or after a commit.
    if (run_) {
        dropRun();
        run_.reset();
    }
}

template <typename Row>
std::vector<Row> RunStore::readRows(const char* sql, std::optional<std::int64_t> run,
                                    const std::function<Row(const StoredRow&)>& decode)
{
    std::vector<Row> rows;
    // An empty store has no tables yet, so its engine is not queried and the answer is no rows.
    if (getState().kind != StoreState::Kind::Empty) {
        queryRows(sql, run, [&](const StoredRow& row) { rows.push_back(decode(row)); });
    }
    return rows;
}

std::vector<RunRecord> RunStore::getRuns()
{
    return readRows<RunRecord>(runsQuery(getState().version), std::nullopt, runFromRow);
}

std::vector<StoredResult> RunStore::getResults(std::int64_t run)
{
    const long long version = getState().version;
    return readRows<StoredResult>(resultsQuery(version), run,
                                  [version](const StoredRow& row) { return resultFromRow(row, version); });
}

void RunStore::forEachResult(std::int64_t run, const std::function<void(const StoredResult&)>& each)
{
    if (getState().kind == StoreState::Kind::Empty) {
        return;
    }
    const long long version = getState().version;
    // Each row is decoded into a temporary that ends with the call, so `each` has to copy what it
    // wants to keep.
    queryRows(resultsQuery(version), run, [&](const StoredRow& row) { each(resultFromRow(row, version)); });
}

std::vector<StoredError> RunStore::getErrors(std::int64_t run)
{
    return readRows<StoredError>(errorsQuery(), run, errorFromRow);
}

std::vector<StoredViolation> RunStore::getViolations(std::int64_t run)
{
    const long long version = getState().version;
    return readRows<StoredViolation>(violationsQuery(version), run,
                                     [version](const StoredRow& row) { return violationFromRow(row, version); });
}

GivenUuids RunStore::getGivenUuids(std::int64_t run)
{
    GivenUuids uuids;
    const char* sql = givenUuidsQuery(getState().version);
    // A null query means the store's schema has no uuids to read.
    if (sql != nullptr && getState().kind != StoreState::Kind::Empty) {
        queryRows(sql, run, [&](const StoredRow& row) { uuids.insert(givenUuidFromRow(row)); });
    }
    return uuids;
}

std::unique_ptr<RunStore> openRunStore(const std::string& target, StoreAccess access)
{
    if (isPostgresUri(target)) {
        return std::make_unique<PostgresStore>(target, access);
    }
    return std::make_unique<SqliteStore>(target, access);
}

} // namespace qddash
