#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qddash {

// A table of a store: its name and the names of its columns.
struct TableShape {
    std::string name;
    std::vector<std::string> columns;
};

// The tables of one schema version, on every engine.
struct SchemaShape {
    long long version = 0;
    std::vector<TableShape> tables;
};

// Every schema this program knows, oldest first; the last is the one it
// writes, whose tables createStatements() makes. A new version is a new
// table definition there, the old one's shape kept here, and each engine's
// step to it from the one before.
const std::vector<SchemaShape>& knownSchemas();

// What a database holds: each table or view by name, with its columns.
using FoundTables = std::map<std::string, std::vector<std::string>>;

// What was found at --store.
struct StoreState {
    enum class Kind {
        // No table, no schema version: a run may set the store up there.
        Empty,
        // The tables and columns of a known schema, of version `version`.
        Known,
        // A schema version above the last known, beside the store's tables.
        Newer,
        // Anything else, never changed; `reason` says what does not fit.
        Foreign,
    };
    Kind kind = Kind::Empty;
    long long version = 0;
    std::string reason;
};

// Tells apart what `tables` and the recorded schema `version` (none
// recorded: nullopt) make. `ownTables` are the engine's tables beside the
// schema's (where it keeps the version), counted as the store's.
StoreState classifyStore(const FoundTables& tables, std::optional<long long> version,
                         const std::vector<TableShape>& ownTables);

// Throws a store error for a store named `name` that this program cannot take:
// a foreign one, a newer schema, and (when `needsRuns`, for the commands
// that read) an empty one.
void refuseUnusable(const StoreState& state, const std::string& name, bool needsRuns);

// How an engine spells the types of the store's columns.
struct EngineTypes {
    // qd_runs.id, numbered by the engine.
    const char* runKey;
    const char* integer;
    // Every 64-bit count, where the engine's integer holds them.
    const char* count;
    const char* real;
    // After a table of rows of a run, stored in key order where the engine
    // can ("WITHOUT ROWID").
    const char* keyOrdered;
};

// The statements that make the tables of the schema this program writes,
// in `types`.
std::vector<std::string> createStatements(const EngineTypes& types);

// The first statements of each engine's step from schema 1 to 2: each run's
// exit status, which for a run of schema 1 follows from its rows.
inline constexpr const char* addRunStatus = "ALTER TABLE qd_runs ADD COLUMN status INTEGER NOT NULL DEFAULT 0";
inline constexpr const char* fillRunStatus
    = "UPDATE qd_runs SET status = CASE WHEN EXISTS (SELECT 1 FROM qd_violations v WHERE v.run = qd_runs.id) "
      "THEN 3 WHEN EXISTS (SELECT 1 FROM qd_errors e WHERE e.run = qd_runs.id) THEN 1 ELSE 0 END";

// What brings a store found in `state` to the schema this program writes:
// the tables made for an empty store, or each of an engine's `steps` from
// an older one (steps[i] from version i + 1 to i + 2); none for a current one.
std::vector<std::string> setUpStatements(const StoreState& state, const EngineTypes& types,
                                         const std::vector<std::vector<const char*>>& steps);

} // namespace qddash
