#pragma once

#include "dashboard/store/RunStore.hpp"

#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace qddash {

// A store in a PostgreSQL database, its schema version kept in the table
// qd_schema. A run is one transaction from beginRun() on: its number is
// taken at once, its results stream in with COPY, and nothing of it is
// seen by others until commitRun(); a connection that ends before (the
// process killed) leaves the server to roll it back.
class PostgresStore : public RunStore {
public:
    // Throws StoreError, naming the URI with its password masked, when the
    // server cannot be reached or the schema is newer, and for
    // StoreAccess::mustExist when the database holds no store.
    PostgresStore(const std::string& uri, StoreAccess access);
    ~PostgresStore() override;

    void beginRun(const RunInfo& info) override;
    void addResult(const StoredResult& result) override;
    void addError(const StoredError& error) override;
    void addViolation(const StoredViolation& violation) override;
    std::int64_t commitRun(int status) override;
    void abandonRun() override;

    std::vector<RunRecord> getRuns() override;
    std::vector<StoredResult> getResults(std::int64_t run) override;
    std::vector<StoredError> getErrors(std::int64_t run) override;
    std::vector<StoredViolation> getViolations(std::int64_t run) override;
    PruneCount pruneRuns(const std::vector<std::int64_t>& ids) override;

    std::string getName() const override { return name_; }

private:
    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;

    // Runs `sql` with `params` bound as texts; throws StoreError saying
    // `what` failed unless the outcome is a command's or a query's success.
    Result exec(const char* sql, const std::vector<std::string>& params, const char* what);
    [[noreturn]] void fail(const char* what, const pg_result* result) const;
    std::int64_t readVersion();
    void migrate();
    void flushCopy();
    void endCopy(const char* abandoned);

    std::string uri_;
    std::string name_;
    pg_conn* conn_ = nullptr;
    // The schema the database holds: older than this program's only for
    // readers.
    std::int64_t version_ = 0;
    bool runOpen_ = false;
    bool copying_ = false;
    std::int64_t run_ = 0;
    std::int64_t seq_ = 0;
    std::string copyBuffer_;
    std::vector<StoredError> errors_;
    std::vector<StoredViolation> violations_;
};

} // namespace qddash
