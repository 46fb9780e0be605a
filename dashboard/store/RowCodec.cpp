/*
 * Translates between stored rows and the program's records, without knowing which database engine
 * holds them. Each query here is paired with a function that reads its rows by column position, so
 * the two must change together and be given the same schema version. Versions before 2 keep a
 * value in one text column and later ones in three, which valueAt() hides from its callers. The
 * functions at the end go the other way and make the columns a store writes.
 */
#include "dashboard/store/RowCodec.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/StoredText.hpp"
#include "dashboard/store/ValueColumns.hpp"

namespace qddash {

namespace {

std::optional<std::string> optionalText(const StoredRow& row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<std::string>(row.text(column));
}

// Shared by results and violations, so that both tables store their common columns alike.
ResultColumns rowColumns(const std::string& metric, const IdList& artifacts, const IdList& forIds,
                         const ResultValue& value)
{
    return ResultColumns {storableText(metric), idsColumn(artifacts), idsColumn(forIds), valueColumns(value)};
}

// A value read at `column` in schema `version`: schema 1's text column, or
// schema 2's type, integer and text columns.
ResultValue valueAt(const StoredRow& row, int column, long long version)
{
    if (version < 2) {
        return valueFromColumn(row.text(column), "value");
    }
    // The type is at `column`, with the integer and the text in the two after it: 3, 4 and 5 for a
    // result, 6, 7 and 8 for a violation. Either of the last two may be null.
    return valueFromColumns(row.text(column), row.count(column + 1), optionalText(row, column + 2), "value");
}

} // namespace

StoredRow::~StoredRow() = default;

// Both forms give eight columns in the order runFromRow() reads. IS DISTINCT FROM counts a
// violation whose class is null among those not kept; a plain <> would give null for it and leave
// it out of both counts.
const char* runsQuery(long long version)
{
    // A run of schema 1 has no status stored; it follows from its rows, as
    // the migration sets it.
    return version < 2
        ? "SELECT id, time, label, model, digest, CASE WHEN EXISTS (SELECT 1 FROM qd_violations v WHERE v.run = r.id) "
          "THEN 3 WHEN EXISTS (SELECT 1 FROM qd_errors e WHERE e.run = r.id) THEN 1 ELSE 0 END, "
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id), 0 FROM qd_runs r ORDER BY id"
        : "SELECT id, time, label, model, digest, status, "
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id AND v.baseline_class IS DISTINCT FROM 'kept'), "
          "(SELECT count(*) FROM qd_violations v WHERE v.run = r.id AND v.baseline_class IS NOT DISTINCT FROM 'kept') "
          "FROM qd_runs r ORDER BY id";
}

RunRecord runFromRow(const StoredRow& row)
{
    RunRecord run {row.integer(0), RunInfo {row.text(1), row.text(2), row.text(3), row.text(4)}};
    run.status = static_cast<int>(row.integer(5));
    run.failing = static_cast<std::size_t>(row.integer(6));
    run.kept = static_cast<std::size_t>(row.integer(7));
    return run;
}

const char* resultsQuery(long long version)
{
    return version < 2 ? "SELECT metric, artifacts, for_ids, value FROM qd_results WHERE run = $1 ORDER BY seq"
                       : "SELECT metric, artifacts, for_ids, value_type, value, value_text FROM qd_results "
                         "WHERE run = $1 ORDER BY seq";
}

StoredResult resultFromRow(const StoredRow& row, long long version)
{
    return StoredResult {row.text(0), idsFromColumn(row.text(1), "artifacts"), idsFromColumn(row.text(2), "for"),
                         valueAt(row, 3, version)};
}

const char* errorsQuery()
{
    return "SELECT metric, for_ids, message FROM qd_errors WHERE run = $1 ORDER BY seq";
}

StoredError errorFromRow(const StoredRow& row)
{
    return StoredError {row.text(0), idsFromColumn(row.text(1), "for"), row.text(2)};
}

const char* violationsQuery(long long version)
{
    return version < 2 ? "SELECT metric, artifacts, for_ids, limit_value, value FROM qd_violations "
                         "WHERE run = $1 ORDER BY seq"
                       : "SELECT metric, artifacts, for_ids, limit_value, baseline_class, limit_rule, "
                         "value_type, value, value_text FROM qd_violations WHERE run = $1 ORDER BY seq";
}

StoredViolation violationFromRow(const StoredRow& row, long long version)
{
    // The value comes last in both queries: at 4 in schema 1, at 6 from schema 2 on, where the
    // class and the rule take 4 and 5. The limit is at 3 in both.
    StoredViolation v {row.text(0),
                       idsFromColumn(row.text(1), "artifacts"),
                       idsFromColumn(row.text(2), "for"),
                       valueAt(row, version < 2 ? 4 : 6, version),
                       limitFromColumn(row.text(3), "limit"),
                       ViolationClass::Unclassified,
                       LimitRule::Max};
    // Schema 1 has neither column, so its violations keep the defaults set above.
    if (version >= 2) {
        v.violationClass = classFromText(row.text(4));
        v.rule = ruleFromText(row.text(5));
    }
    return v;
}

// The table came with schema 3. For older stores there is no query, and the caller must check for
// null before running it.
const char* givenUuidsQuery(long long version)
{
    return version < 3 ? nullptr : "SELECT id, uuid FROM qd_artifacts WHERE run = $1 ORDER BY seq";
}

std::pair<std::string, alm::Uuid> givenUuidFromRow(const StoredRow& row)
{
    const std::string uuid = row.text(1);
    try {
        return {row.text(0), alm::Uuid::fromString(uuid)};
    } catch (const std::invalid_argument& e) {
        // A malformed uuid in the table becomes a store error that names the artifact, in place of
        // the parser's std::invalid_argument.
        throw DashboardError(ErrorCategory::Store,
                             std::string("qd_artifacts: the uuid of \"") + row.text(0) + "\": " + e.what());
    }
}

ResultColumns resultColumns(const StoredResult& result)
{
    return rowColumns(result.metric, result.artifacts, result.forIds, result.value);
}

ErrorColumns errorColumns(const StoredError& error)
{
    return ErrorColumns {storableText(error.metric), idsColumn(error.forIds), storableText(error.message)};
}

// The class and the rule go as the texts that classFromText() and ruleFromText() read back in
// violationFromRow().
ViolationColumns violationColumns(const StoredViolation& violation)
{
    return ViolationColumns {rowColumns(violation.metric, violation.artifacts, violation.forIds, violation.value),
                             limitColumn(violation.limit), classText(violation.violationClass),
                             ruleText(violation.rule)};
}

// Passes the run's four texts through storableText(), as the functions above do for metrics and
// messages.
RunInfo storableInfo(const RunInfo& info)
{
    return RunInfo {storableText(info.time), storableText(info.label), storableText(info.model),
                    storableText(info.digest)};
}

} // namespace qddash
