#pragma once

#include "dashboard/store/StoreSchema.hpp"
#include "dashboard/store/StoredRun.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
//
// The run's bookkeeping and the reading of rows are done here, once for
// every engine; an engine stages results, writes a run and answers queries.
class RunStore;

// What RunStore::pruneRuns() removed.
struct PruneCount {
    std::size_t runs = 0;
    std::size_t rows = 0;
};

class StoredRow;

class RunStore {
public:
    // The schema this program writes, the same for every engine. Raising
    // it means adding its tables to knownSchemas() and a step to each
    // engine's list of migrations.
    static constexpr int schemaVersion = 3;

    RunStore() = default;
    virtual ~RunStore();

    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

    // Starts a run; throws std::logic_error while another one is open.
    void beginRun(const RunInfo& info);
    // The rows of the open run, in the order given; std::logic_error when
    // none is open.
    void addResult(const StoredResult& result);
    void addError(const StoredError& error);
    void addViolation(const StoredViolation& violation);
    void addGivenUuid(const GivenUuid& uuid);
    // Writes the open run with its exit status `status`; its number. The
    // run is closed either way. `locked`, when given, is called once the
    // store is locked for the write, before its commit: from there the
    // caller may hold its signals without holding them through a wait for
    // other writers.
    std::int64_t commitRun(int status, const std::function<void()>& locked = nullptr);
    // Drops the open run, if any.
    void abandonRun();

    // Every run with its verdict, oldest first.
    std::vector<RunRecord> getRuns();
    // The rows of run `run`, in the order they were added (none for a run
    // that does not exist).
    std::vector<StoredResult> getResults(std::int64_t run);
    // Calls `each` on the rows of run `run` in turn, none held beyond it.
    void forEachResult(std::int64_t run, const std::function<void(const StoredResult&)>& each);
    std::vector<StoredError> getErrors(std::int64_t run);
    std::vector<StoredViolation> getViolations(std::int64_t run);
    // The uuids that run `run`'s model gave its artifacts (none before
    // schema 3, whose runs named artifacts by id alone).
    GivenUuids getGivenUuids(std::int64_t run);

    // Removes the runs `ids` and their rows in one transaction; how many
    // runs (of those the store held) and rows went. `beforeCommit`, when
    // given, is given that count inside the transaction, just before its
    // commit; what it throws rolls the removal back, so that a report it
    // writes and the removal agree.
    virtual PruneCount pruneRuns(const std::vector<std::int64_t>& ids,
                                 const std::function<void(const PruneCount&)>& beforeCommit)
        = 0;

    // The store as messages name it (a URI's password masked).
    virtual std::string getName() const = 0;

protected:
    const OpenRun& getOpenRun() const { return *run_; }

    // Prepares for the results of the run getOpenRun() begins.
    virtual void startRun() = 0;
    virtual void stageResult(const StoredResult& result) = 0;
    // Writes the open run: its info, the results staged, its errors and
    // violations; its number. Calls `locked` (when given) once it holds the
    // store's write lock. On failure it leaves the store as it was.
    virtual std::int64_t writeRun(int status, const std::function<void()>& locked) = 0;
    // Drops what startRun() and stageResult() staged.
    virtual void dropRun() = 0;

    // What the store holds, as found when it was opened or last written.
    virtual const StoreState& getState() const = 0;
    // Calls `each` on every row `sql` answers, `run` bound to its $1.
    virtual void queryRows(const char* sql, std::optional<std::int64_t> run,
                           const std::function<void(const StoredRow&)>& each)
        = 0;

private:
    // The rows `sql` answers, each made by `decode`; none from an empty
    // store.
    template <typename Row>
    std::vector<Row> readRows(const char* sql, std::optional<std::int64_t> run,
                              const std::function<Row(const StoredRow&)>& decode);

    std::optional<OpenRun> run_;
};

// How a store is opened: a run creates a store where there is none and
// brings an older schema up to date as it writes; the reading commands
// expect one that holds runs, read it in its own schema and change nothing;
// a command that changes one (prune) expects one and brings it up to date
// as it writes.
enum class StoreAccess { CreateIfMissing, ReadOnly, MustExistToWrite };

// The store named by `target`: a postgresql:// (or postgres://) URI opens
// PostgresStore, anything else is the path of an SQLite file (SqliteStore).
// Throws a store error when it cannot be opened or holds something else.
std::unique_ptr<RunStore> openRunStore(const std::string& target, StoreAccess access);

} // namespace qddash
