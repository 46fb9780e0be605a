#pragma once

#include "dashboard/store/StoredRun.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qddash {

// A database of metric runs. Each engine keeps the same schema, versioned
// in the database and set up by the first run stored; a store of a newer
// schema, and anything but an empty store or one of a known schema
// (StoreSchema), is refused when opened and left as it was; one of an
// older schema is read as it is and brought up to date by the next write.
//
// A run is written as one unit: beginRun(), its rows, then commitRun(),
// which makes the whole run visible at once and gives its number. A run
// not committed (abandoned, the store destroyed, the process ended) leaves
// the store as it was. Runs written at the same time by several processes
// into one store all arrive, each with its own rows.
// What RunStore::pruneRuns() removed.
struct PruneCount {
    std::size_t runs = 0;
    std::size_t rows = 0;
};

class RunStore {
public:
    // The schema this program writes, the same for every engine. Raising
    // it means adding its tables to knownSchemas() and a step to each
    // engine's list of migrations.
    static constexpr int schemaVersion = 2;

    RunStore() = default;
    virtual ~RunStore();

    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

    // Starts a run; throws std::logic_error while another one is open.
    virtual void beginRun(const RunInfo& info) = 0;
    // The rows of the open run, in the order given.
    virtual void addResult(const StoredResult& result) = 0;
    virtual void addError(const StoredError& error) = 0;
    virtual void addViolation(const StoredViolation& violation) = 0;
    // Writes the open run with its exit status `status`; its number.
    virtual std::int64_t commitRun(int status) = 0;
    // Drops the open run, if any.
    virtual void abandonRun() = 0;

    // Every run with its verdict, oldest first.
    virtual std::vector<RunRecord> getRuns() = 0;
    // The rows of run `run`, in the order they were added (none for a run
    // that does not exist).
    virtual std::vector<StoredResult> getResults(std::int64_t run) = 0;
    virtual std::vector<StoredError> getErrors(std::int64_t run) = 0;
    virtual std::vector<StoredViolation> getViolations(std::int64_t run) = 0;

    // Removes the runs `ids` and their rows in one transaction; how many
    // runs (of those the store held) and rows went.
    virtual PruneCount pruneRuns(const std::vector<std::int64_t>& ids) = 0;

    // The store as messages name it (a URI's password masked).
    virtual std::string getName() const = 0;
};

// How a store is opened: a run creates a store where there is none and
// brings an older schema up to date as it writes; the reading commands
// expect one that holds runs, read it in its own schema and change nothing;
// a command that changes one (prune) expects one and brings it up to date
// as it writes.
enum class StoreAccess { createIfMissing, readOnly, mustExistToWrite };

// The store named by `target`: a postgresql:// (or postgres://) URI opens
// PostgresStore, anything else is the path of an SQLite file (SqliteStore).
// Throws StoreError when it cannot be opened or holds something else.
std::unique_ptr<RunStore> openRunStore(const std::string& target, StoreAccess access);

} // namespace qddash
