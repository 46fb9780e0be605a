#pragma once

#include "dashboard/store/RunStore.hpp"
#include "dashboard/store/StoreSchema.hpp"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qddash {

// A store in an SQLite file, its schema version kept as the file's
// user_version. A run's results are staged in a temporary table of this
// connection, which locks nothing in the file; commitRun() sets up the
// tables where the store is empty (or brings an older schema up to date)
// and copies the run in one write transaction, waiting for other writers
// for up to busyTimeoutMs. A write that fails is rolled back and the file
// left as it was, without a journal. Opened to read, the store is one read
// transaction, so a writer that would change what it reads waits for it to
// be closed (up to busyTimeoutMs).
class SqliteStore : public RunStore {
public:
    static constexpr int busyTimeoutMs = 10 * 60 * 1000;

    // Throws a store error when `path` cannot be opened (or, with any access
    // but StoreAccess::CreateIfMissing, when there is no file or no store in
    // it), is not an SQLite database, or holds anything but a store of a
    // known schema or nothing. Opening reads only; a missing file is created
    // by commitRun(), so that a run that fails before leaves none.
    SqliteStore(const std::string& path, StoreAccess access);
    ~SqliteStore() override;

    PruneCount pruneRuns(const std::vector<std::int64_t>& ids,
                         const std::function<void(const PruneCount&)>& beforeCommit) override;

    std::string getName() const override { return path_; }

protected:
    void startRun() override;
    void stageResult(const StoredResult& result) override;
    std::int64_t writeRun(int status, const std::function<void()>& locked) override;
    void dropRun() override;
    const StoreState& getState() const override { return state_; }
    void queryRows(const char* sql, std::optional<std::int64_t> run,
                   const std::function<void(const StoredRow&)>& each) override;

private:
    using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
    using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

    // Throws a store error saying what failed unless `rc` is a success code.
    void check(int rc, const char* what) const;
    void exec(const char* sql, const char* what);
    Statement prepare(const char* sql) const;
    void open(int flags);
    // Opens `file` ("" for a private temporary database) as the connection.
    void open(const std::string& file, int flags);
    void createStagingTable();
    // Makes the store's file, opened as the connection, and moves the rows
    // staged aside into its own staging table.
    void openFileWithStagedRows();
    // Opens the file read-only as it is (SQLite's immutable mode), without
    // looking at or rolling back a journal beside it.
    void openAsItIs();
    StoreState readState();
    // Reads the state on a read-only connection, rolling back first what an
    // interrupted writer left in the journal.
    StoreState readStateRecovering();
    // Inside a write transaction: refuses a store that cannot be written,
    // sets up an empty one and brings an older schema up to date.
    void setUp(const StoreState& state);
    std::int64_t insertRun(int status);
    // After a failed write: rolls back, closes, and has SQLite roll back a
    // journal the failure left, so that the file is as it was.
    void restore();

    std::string path_;
    Connection db_;
    // What the file holds; its schema older than this program's only for
    // readers.
    StoreState state_;
    std::int64_t staged_ = 0;
    // Whether the open run's rows are staged on a private connection, the
    // store's file not made yet.
    bool stagedAside_ = false;
    Statement stage_;
};

} // namespace qddash
