#pragma once

// Fresh stores for tests, on both engines. PostgreSQL is the server named by
// QD_TEST_POSTGRES_URI (scripts/test starts a throwaway one and sets it);
// without it the PostgreSQL cases skip, unless QD_TEST_REQUIRE_POSTGRES is
// set, when they fail.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace qdtest {

enum class Engine { Sqlite, Postgres };

std::ostream& operator<<(std::ostream& out, Engine engine);

// The name of a test of each engine: .../SQLite, .../PostgreSQL.
std::string engineTestName(const testing::TestParamInfo<Engine>& param);

// Why `engine` cannot be tested here; empty when it can.
std::string engineUnavailable(Engine engine);

// Whether a missing engine fails the test rather than skipping it.
bool engineRequired();

// An empty store of one engine for one test: an SQLite file in a scratch
// directory, or a new database on the test server, dropped with it.
class FreshStore {
public:
    explicit FreshStore(Engine engine);
    ~FreshStore();

    FreshStore(const FreshStore&) = delete;
    FreshStore& operator=(const FreshStore&) = delete;

    // What --store takes: the file's path or the database's URI.
    const std::string& target() const { return target_; }
    Engine engine() const { return engine_; }

    // Runs `sql` (fixed text) on the store, as a tool outside the program
    // would: to set a schema version, to count rows.
    std::string query(const std::string& sql) const;

private:
    Engine engine_;
    std::string dir_;
    std::string database_;
    std::string target_;
};

// Another client's transaction on `store` that keeps a writer of it
// waiting once the writer holds the store's write lock and is writing its
// run: on SQLite a read transaction, which the writer's commit waits for;
// on PostgreSQL a SHARE lock on qd_results, which the writer's copy of its
// results waits for. The store must hold its tables.
class WriteBlocker {
public:
    explicit WriteBlocker(const FreshStore& store);
    // Ends the transaction, if end() has not.
    ~WriteBlocker();

    WriteBlocker(const WriteBlocker&) = delete;
    WriteBlocker& operator=(const WriteBlocker&) = delete;

    // Whether a writer is held up by it now.
    bool holdsUpAWriter() const;
    // Ends the transaction: the writer goes on.
    void end();

private:
    struct Connection;

    const FreshStore& store_;
    std::unique_ptr<Connection> connection_;
};

} // namespace qdtest

// Skips (or fails, see engineRequired) the current test when `engine`
// cannot be tested here.
#define QD_REQUIRE_ENGINE(engine)                                                                                      \
    do {                                                                                                               \
        const std::string qdWhyNot = ::qdtest::engineUnavailable(engine);                                              \
        if (!qdWhyNot.empty()) {                                                                                       \
            if (::qdtest::engineRequired()) {                                                                          \
                FAIL() << qdWhyNot;                                                                                    \
            }                                                                                                          \
            GTEST_SKIP() << qdWhyNot;                                                                                  \
        }                                                                                                              \
    } while (false)

namespace qdtest {

// A test of each engine, each on a fresh store of its own (skipped, or
// failed, where the engine cannot be tested here).
class StoreEngineTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        QD_REQUIRE_ENGINE(GetParam());
        fresh_ = std::make_unique<FreshStore>(GetParam());
    }

    const FreshStore& fresh() const { return *fresh_; }
    const std::string& store() const { return fresh_->target(); }
    bool sqlite() const { return GetParam() == Engine::Sqlite; }
    // Another empty store in place of this one, for each row of a table of cases.
    void renewStore() { fresh_ = std::make_unique<FreshStore>(GetParam()); }

private:
    std::unique_ptr<FreshStore> fresh_;
};

} // namespace qdtest
