#pragma once

#include "dashboard/store/RunStore.hpp"

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qddash {

// A store in an SQLite file, its schema version kept as the file's
// user_version. A run's results are staged in a temporary table of this
// connection, which locks nothing in the file; commitRun() copies them in
// one write transaction, waiting for other writers for up to busyTimeoutMs.
class SqliteStore : public RunStore {
public:
    static constexpr int busyTimeoutMs = 10 * 60 * 1000;

    // Throws StoreError when `path` cannot be opened (or, with
    // any access but StoreAccess::createIfMissing, when there is no file), is not an SQLite
    // database, or holds a newer schema.
    SqliteStore(const std::string& path, StoreAccess access);
    ~SqliteStore() override;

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

    std::string getName() const override { return path_; }

private:
    // Throws StoreError saying what failed unless `rc` is a success code.
    void check(int rc, const char* what) const;
    void exec(const char* sql, const char* what);
    sqlite3_stmt* prepare(const char* sql) const;
    void migrate();
    int readVersion();

    std::string path_;
    sqlite3* db_ = nullptr;
    // The schema the file holds: older than this program's only for readers.
    int version_ = 0;
    bool runOpen_ = false;
    RunInfo info_;
    std::int64_t staged_ = 0;
    sqlite3_stmt* stage_ = nullptr;
    std::vector<StoredError> errors_;
    std::vector<StoredViolation> violations_;
};

} // namespace qddash
