#pragma once

#include "dashboard/store/RunStore.hpp"
#include "dashboard/store/StoreSchema.hpp"

#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace qddash {

// A store in a PostgreSQL database (the tables in its current schema), its
// schema version kept in the table qd_schema. A run is one transaction from
// beginRun() on: its results stream with COPY into a temporary table, and
// commitRun() sets up the tables where the store is empty (or brings an
// older schema up to date), numbers the run and copies it in, one writer at
// a time; nothing of it is seen by others before. A connection that ends
// before (the process killed) leaves the server to roll it back, and no
// number used up. Opened to read, the store is one read-only transaction.
class PostgresStore : public RunStore {
public:
    // Throws a store error, naming the URI with its secrets masked, when the
    // server cannot be reached, or the schema holds anything but a store of
    // a known schema or nothing (nothing, too, with any access but
    // StoreAccess::CreateIfMissing).
    PostgresStore(const std::string& uri, StoreAccess access);
    ~PostgresStore() override;

    PruneCount pruneRuns(const std::vector<std::int64_t>& ids,
                         const std::function<void(const PruneCount&)>& beforeCommit) override;

    std::string getName() const override { return name_; }

protected:
    void startRun() override;
    void stageResult(const StoredResult& result) override;
    std::int64_t writeRun(int status, const std::function<void()>& locked) override;
    void dropRun() override;
    const StoreState& getState() const override { return state_; }
    void queryRows(const char* sql, std::optional<std::int64_t> run,
                   const std::function<void(const StoredRow&)>& each) override;

private:
    using Connection = std::unique_ptr<pg_conn, void (*)(pg_conn*)>;
    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;

    // Runs `sql` with `params` bound as texts; throws a store error saying
    // `what` failed unless the outcome is a command's or a query's success.
    Result exec(const char* sql, const std::vector<std::string>& params, const char* what);
    [[noreturn]] void fail(const char* what, const pg_result* result) const;
    StoreState readState();
    // Inside a transaction holding the write lock: refuses a store that
    // cannot be written, sets up an empty one and brings an older schema up
    // to date.
    void setUp(const StoreState& state);
    void lockForWriting();
    void flushCopy();
    void endCopy(const char* abandoned);

    std::string uri_;
    std::string name_;
    bool reading_;
    Connection conn_;
    // What the database holds; its schema older than this program's only
    // for readers.
    StoreState state_;
    bool copying_ = false;
    std::int64_t seq_ = 0;
    std::string copyBuffer_;
};

} // namespace qddash
