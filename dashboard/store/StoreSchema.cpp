/*
 * Describes the store's tables as data and derives from it the SQL that creates them and the
 * column sets that a store found in a database is checked against. classifyStore() turns the
 * tables and version an engine found into a StoreState. refuseUnusable() then throws for a state
 * the caller cannot work with, and setUpStatements() gives the SQL that brings an accepted one to
 * the current schema. The table definitions and the schema list are function-local statics, built
 * on first use and constant from then on. Nothing here runs SQL; the engine's type names and
 * upgrade steps come in as arguments.
 */
#include "dashboard/store/StoreSchema.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace qddash {

namespace {

// The engine chooses the SQL type for each kind except Text. RunReference has the same type as
// Integer but also gets a foreign key to qd_runs.
enum class ColumnType { RunKey, RunReference, Integer, Count, Real, Text };

struct ColumnDefinition {
    const char* name;
    ColumnType type;
    // Becomes NOT NULL, except on a RunKey column, whose constraints are left to the engine's own
    // type text.
    bool required;
    // SQL of the value a row takes without one; null for none.
    const char* byDefault = nullptr;
};

// A table of the schema written. A table of a run's rows (`ofRuns`) is keyed
// by the run and the row's place in it; the results, read in that order by
// the million, are stored in it (`keyOrdered`).
struct TableDefinition {
    const char* name;
    std::vector<ColumnDefinition> columns;
    // The table must then have columns named run and seq, since the primary key clause names them
    // literally.
    bool ofRuns;
    bool keyOrdered;
};

// The tables of the schema this program writes, on every engine.
const std::vector<TableDefinition>& currentTables()
{
    using T = ColumnType;
    // qd_runs has to stay first: the tables are created in this order, and the others refer to it.
    static const std::vector<TableDefinition> tables = [] {
        // What a result and a violation hold alike: the run, the row's
        // place in it, the metric, the ids and the value.
        const std::vector<ColumnDefinition> row = {
            {"run", T::RunReference, true}, {"seq", T::Integer, true},      {"metric", T::Text, true},
            {"artifacts", T::Text, true},   {"for_ids", T::Text, true},     {"value_type", T::Text, true},
            {"value", T::Count, false},     {"value_real", T::Real, false}, {"value_text", T::Text, false},
        };
        // A copy of the nine shared columns plus three of its own, so a column added to the shared
        // row appears in both tables.
        std::vector<ColumnDefinition> violation = row;
        violation.insert(violation.end(),
                         {{"limit_value", T::Text, true},
                          {"baseline_class", T::Text, false},
                          {"limit_rule", T::Text, true, "'max'"}});
        return std::vector<TableDefinition> {
            {"qd_runs",
             {{"id", T::RunKey, true},
              {"time", T::Text, true},
              {"label", T::Text, true},
              {"model", T::Text, true},
              {"digest", T::Text, true},
              {"status", T::Integer, true, "0"}},
             false,
             false},
            {"qd_results", row, true, true},
            {"qd_errors",
             {{"run", T::RunReference, true},
              {"seq", T::Integer, true},
              {"metric", T::Text, true},
              {"for_ids", T::Text, true},
              {"message", T::Text, true}},
             true,
             false},
            {"qd_violations", violation, true, false},
            {"qd_artifacts",
             {{"run", T::RunReference, true},
              {"seq", T::Integer, true},
              {"id", T::Text, true},
              {"uuid", T::Text, true}},
             true,
             false},
        };
    }();
    return tables;
}

std::string typeOf(ColumnType type, const EngineTypes& types)
{
    switch (type) {
    case ColumnType::RunKey:
        return types.runKey;
    case ColumnType::RunReference:
    case ColumnType::Integer:
        return types.integer;
    case ColumnType::Count:
        return types.count;
    case ColumnType::Real:
        return types.real;
    case ColumnType::Text:
        return "TEXT";
    }
    // Reached only by a value outside the enum; each enumerator returns above.
    return "";
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        // The separator depends on the text so far, so {"run", "seq"} gives "run, seq" and an
        // empty list gives an empty text.
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Lets columns be compared regardless of their order in the table.
std::set<std::string> setOf(const std::vector<std::string>& names)
{
    return {names.begin(), names.end()};
}

// Why `tables` are not those of `schema` and `ownTables`; empty when they
// are. Tables beyond them (another program's in the same database) do not
// matter.
std::string misfit(const FoundTables& tables, const SchemaShape& schema, const std::vector<TableShape>& ownTables)
{
    // The engine's own tables are held to the same rule as the schema's: each must be there with
    // exactly the expected columns, and an extra column is a misfit too.
    std::vector<TableShape> expected = schema.tables;
    expected.insert(expected.end(), ownTables.begin(), ownTables.end());
    std::vector<std::string> missing;
    for (const TableShape& table : expected) {
        const auto found = tables.find(table.name);
        if (found == tables.end()) {
            missing.push_back(table.name);
        } else if (setOf(found->second) != setOf(table.columns)) {
            // A wrong column set is reported at once, ahead of tables already found missing; those
            // are gathered to be named together.
            return "its table " + table.name + " has the columns (" + joined(found->second) + "), not those of schema "
                + std::to_string(schema.version) + " (" + joined(table.columns) + ")";
        }
    }
    if (!missing.empty()) {
        return "it has schema version " + std::to_string(schema.version) + " but not the tables " + joined(missing);
    }
    return "";
}

} // namespace

// Ordered by rising version with the current schema last, which callers rely on when they take
// back() as the current one. Before the current tables change, their present shape must be added
// to the older schemas here, or stores already written would no longer match their version.
const std::vector<SchemaShape>& knownSchemas()
{
    // The schemas before the current one, as their tables were.
    static const std::vector<SchemaShape> schemas = {
        {1,
         {
             {"qd_runs", {"id", "time", "label", "model", "digest"}},
             {"qd_results", {"run", "seq", "metric", "artifacts", "for_ids", "value"}},
             {"qd_errors", {"run", "seq", "metric", "for_ids", "message"}},
             {"qd_violations", {"run", "seq", "metric", "artifacts", "for_ids", "value", "limit_value"}},
         }},
        {2,
         {
             {"qd_runs", {"id", "time", "label", "model", "digest", "status"}},
             {"qd_results",
              {"run", "seq", "metric", "artifacts", "for_ids", "value_type", "value", "value_real", "value_text"}},
             {"qd_errors", {"run", "seq", "metric", "for_ids", "message"}},
             {"qd_violations",
              {"run", "seq", "metric", "artifacts", "for_ids", "value_type", "value", "value_real", "value_text",
               "limit_value", "baseline_class", "limit_rule"}},
         }},
    };
    static const std::vector<SchemaShape> withCurrent = [] {
        std::vector<SchemaShape> all = schemas;
        // The current version is not written down anywhere: it is one more than the last older
        // schema, here 2 + 1 = 3.
        SchemaShape current {all.back().version + 1, {}};
        for (const TableDefinition& table : currentTables()) {
            TableShape shape {table.name, {}};
            for (const ColumnDefinition& column : table.columns) {
                shape.columns.emplace_back(column.name);
            }
            current.tables.push_back(std::move(shape));
        }
        all.push_back(std::move(current));
        return all;
    }();
    return withCurrent;
}

// One statement per table, in the order of the definitions. For qd_artifacts the first column
// becomes "run", the engine's integer type, then " NOT NULL REFERENCES qd_runs (id)", and the text
// ends with ", PRIMARY KEY (run, seq))".
std::vector<std::string> createStatements(const EngineTypes& types)
{
    std::vector<std::string> statements;
    for (const TableDefinition& table : currentTables()) {
        std::string sql = std::string("CREATE TABLE ") + table.name + " (";
        for (const ColumnDefinition& column : table.columns) {
            sql += std::string(column.name) + " " + typeOf(column.type, types);
            sql += column.required && column.type != ColumnType::RunKey ? " NOT NULL" : "";
            sql += column.byDefault != nullptr ? std::string(" DEFAULT ") + column.byDefault : "";
            sql += column.type == ColumnType::RunReference ? " REFERENCES qd_runs (id)" : "";
            sql += ", ";
        }
        // Cuts the ", " left after the last column, which presumes that a table has at least one.
        sql.resize(sql.size() - 2);
        sql += table.ofRuns ? ", PRIMARY KEY (run, seq))" : ")";
        // Follows the closing parenthesis, so the engine's text has to be a table option, not a
        // column or constraint.
        sql += table.keyOrdered ? types.keyOrdered : "";
        statements.push_back(std::move(sql));
    }
    return statements;
}

// Expects an Empty or Known state. Other kinds must be refused beforehand, as their version need
// not have a place in `steps`.
std::vector<std::string> setUpStatements(const StoreState& state, const EngineTypes& types,
                                         const std::vector<std::vector<const char*>>& steps)
{
    const long long current = knownSchemas().back().version;
    // Checked before looking at the state, so an engine that lacks a step for a new schema fails
    // on every set-up and not only when it meets an old store.
    if (static_cast<long long>(steps.size()) + 1 != current) {
        throw std::logic_error("setUpStatements: the engine's steps do not lead to schema " + std::to_string(current));
    }
    if (state.kind == StoreState::Kind::Empty) {
        return createStatements(types);
    }
    std::vector<std::string> statements;
    // steps[0] leads from version 1 to 2 and steps[1] from 2 to 3. A store of version 1 thus gets
    // both in turn, one of version 2 only the second, and one of version 3 no statements.
    for (long long version = state.version; version < current; ++version) {
        for (const char* sql : steps[static_cast<std::size_t>(version - 1)]) {
            statements.emplace_back(sql);
        }
    }
    return statements;
}

// `version` is empty when the database records none. Only a database with neither tables nor a
// version counts as Empty, so tables of another program are never taken for a place to set up a
// store.
StoreState classifyStore(const FoundTables& tables, std::optional<long long> version,
                         const std::vector<TableShape>& ownTables)
{
    using Kind = StoreState::Kind;
    if (tables.empty()) {
        if (!version) {
            return {Kind::Empty, 0, ""};
        }
        return {Kind::Foreign, *version, "it has schema version " + std::to_string(*version) + " but no tables at all"};
    }
    std::vector<std::string> names;
    for (const auto& [name, columns] : tables) {
        names.push_back(name);
    }
    const std::string holds = "it holds tables of another kind (" + joined(names) + ")";
    if (!version) {
        return {Kind::Foreign, 0, holds};
    }
    const std::vector<SchemaShape>& known = knownSchemas();
    // Tested before the lookup, because the columns of a later schema are not known here. The
    // qd_runs table tells such a store from another program's database: version 7 with qd_runs is
    // Newer, version 7 without it is Foreign.
    if (*version > known.back().version && tables.count(known.front().tables.front().name) != 0) {
        return {Kind::Newer, *version, ""};
    }
    const auto schema
        = std::find_if(known.begin(), known.end(), [&](const SchemaShape& s) { return s.version == *version; });
    if (schema == known.end()) {
        return {Kind::Foreign, *version, holds + " and schema version " + std::to_string(*version)};
    }
    // A matching number is not enough, since another program may use the same one. Version 3
    // without qd_artifacts, for example, ends up Foreign with that table named in the reason.
    std::string why = misfit(tables, *schema, ownTables);
    if (!why.empty()) {
        return {Kind::Foreign, *version, why};
    }
    return {Kind::Known, *version, ""};
}

// Returning means the store can be used, which includes a Known one of an older schema. An Empty
// store passes only if the caller does not need runs in it.
void refuseUnusable(const StoreState& state, const std::string& name, bool needsRuns)
{
    switch (state.kind) {
    case StoreState::Kind::Known:
        return;
    case StoreState::Kind::Empty:
        if (needsRuns) {
            throw DashboardError(ErrorCategory::Store,
                                 name + ": the store is empty, it holds no runs (a run with --store records one)");
        }
        return;
    case StoreState::Kind::Newer:
        throw DashboardError(ErrorCategory::Store,
                             name + ": the store has schema version " + std::to_string(state.version)
                                 + ", written by a newer qd-dashboard; this one reads up to version "
                                 + std::to_string(knownSchemas().back().version)
                                 + " (left unchanged; use a newer qd-dashboard)");
    // The one kind for which classifyStore() fills in a reason, so only this message quotes it.
    case StoreState::Kind::Foreign:
        throw DashboardError(ErrorCategory::Store,
                             name + ": not a store of qd-dashboard: " + state.reason
                                 + " (left unchanged; give --store a new file or a database of its own)");
    }
}

} // namespace qddash
