#include "dashboard/store/StoreSchema.hpp"

#include "dashboard/store/StoreError.hpp"

#include <algorithm>
#include <set>

namespace qddash {

namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

std::set<std::string> setOf(const std::vector<std::string>& names)
{
    return {names.begin(), names.end()};
}

// Why `tables` are not those of `schema` and `ownTables`; empty when they
// are. Tables beyond them (another program's in the same database) do not
// matter.
std::string misfit(const FoundTables& tables, const SchemaShape& schema, const std::vector<TableShape>& ownTables)
{
    std::vector<TableShape> expected = schema.tables;
    expected.insert(expected.end(), ownTables.begin(), ownTables.end());
    std::vector<std::string> missing;
    for (const TableShape& table : expected) {
        const auto found = tables.find(table.name);
        if (found == tables.end()) {
            missing.push_back(table.name);
        } else if (setOf(found->second) != setOf(table.columns)) {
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

const std::vector<SchemaShape>& knownSchemas()
{
    static const std::vector<SchemaShape> schemas = {
        {1,
         {
             {"qd_runs", {"id", "time", "label", "model", "digest"}},
             {"qd_results", {"run", "seq", "metric", "artifacts", "for_ids", "value"}},
             {"qd_errors", {"run", "seq", "metric", "for_ids", "message"}},
             {"qd_violations", {"run", "seq", "metric", "artifacts", "for_ids", "value", "limit_value"}},
         }},
        // Values in typed columns, each run's exit status, each violation's
        // class and rule.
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
    return schemas;
}

StoreState classifyStore(const FoundTables& tables, std::optional<long long> version,
                         const std::vector<TableShape>& ownTables)
{
    using Kind = StoreState::Kind;
    if (tables.empty()) {
        if (!version) {
            return {Kind::empty, 0, ""};
        }
        return {Kind::foreign, *version, "it has schema version " + std::to_string(*version) + " but no tables at all"};
    }
    std::vector<std::string> names;
    for (const auto& [name, columns] : tables) {
        names.push_back(name);
    }
    const std::string holds = "it holds tables of another kind (" + joined(names) + ")";
    if (!version) {
        return {Kind::foreign, 0, holds};
    }
    const std::vector<SchemaShape>& known = knownSchemas();
    if (*version > known.back().version && tables.count(known.front().tables.front().name) != 0) {
        return {Kind::newer, *version, ""};
    }
    const auto schema
        = std::find_if(known.begin(), known.end(), [&](const SchemaShape& s) { return s.version == *version; });
    if (schema == known.end()) {
        return {Kind::foreign, *version, holds + " and schema version " + std::to_string(*version)};
    }
    std::string why = misfit(tables, *schema, ownTables);
    if (!why.empty()) {
        return {Kind::foreign, *version, why};
    }
    return {Kind::known, *version, ""};
}

void refuseUnusable(const StoreState& state, const std::string& name, bool needsRuns)
{
    switch (state.kind) {
    case StoreState::Kind::known:
        return;
    case StoreState::Kind::empty:
        if (needsRuns) {
            throw StoreError(name + ": the store is empty, it holds no runs (a run with --store records one)");
        }
        return;
    case StoreState::Kind::newer:
        throw StoreError(name + ": the store has schema version " + std::to_string(state.version)
                         + ", written by a newer qd-dashboard; this one reads up to version "
                         + std::to_string(knownSchemas().back().version)
                         + " (left unchanged; use a newer qd-dashboard)");
    case StoreState::Kind::foreign:
        throw StoreError(name + ": not a store of qd-dashboard: " + state.reason
                         + " (left unchanged; give --store a new file or a database of its own)");
    }
}

} // namespace qddash
