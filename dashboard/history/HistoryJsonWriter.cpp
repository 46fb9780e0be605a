/*
 * Turns a history, or the difference between two runs, into JSON text. The outer object is written
 * by hand as literal text, while each row is built as its own small JSON object and written at
 * once, so a long list is never held as one document. Both public methods pass their lists to
 * writeList() with a lambda that converts one row, and the helpers before it convert ids, values
 * and deltas. The order of the calls matters, because commas and closing braces are fixed by which
 * part comes last.
 */
#include "dashboard/history/HistoryJsonWriter.hpp"

#include <nlohmann/json.hpp>

namespace qddash {

namespace {

// Texts come from models and labels; a byte that is not UTF-8 is replaced
// rather than failing the whole output.
std::string dumped(const nlohmann::ordered_json& json)
{
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An absent id becomes null instead of being dropped, so the others keep their positions.
nlohmann::ordered_json idsJson(const IdList& ids)
{
    // A default-constructed json is null, so without array() an empty list would come out as null
    // instead of [].
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const std::optional<std::string>& id : ids) {
        json.push_back(id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr));
    }
    return json;
}

nlohmann::ordered_json valueJson(const std::optional<ResultValue>& value)
{
    if (!value) {
        return nullptr;
    }
    if (const auto* count = std::get_if<std::uint64_t>(&*value)) {
        return *count;
    }
    return std::get<std::vector<std::uint64_t>>(*value);
}

// The delta as a number; null unless both values are counts, or where a
// fall is too deep for a signed 64-bit number.
nlohmann::ordered_json deltaJson(const RunChange& change)
{
    const std::optional<std::string> delta = deltaText(change.before, change.after);
    if (!delta) {
        return nullptr;
    }
    // The text starts with a sign unless it starts with 0, so the sign is cut off before parsing:
    // "-5" gives the magnitude 5, while "0" is read whole.
    const std::uint64_t magnitude = std::stoull(delta->substr((*delta)[0] == '0' ? 0 : 1));
    if ((*delta)[0] != '-') {
        return magnitude;
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        return nullptr;
    }
    return -static_cast<std::int64_t>(magnitude);
}

} // namespace

template <typename Row, typename Write>
void HistoryJsonWriter::writeList(const char* name, const std::vector<Row>& rows, const Write& write, bool last)
{
    // The separator goes before each row, so no comma trails the final one. An empty list closes
    // on the same line as [], and `last` decides whether a comma follows the list.
    out_ << "  \"" << name << "\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out_ << (i == 0 ? "\n    " : ",\n    ") << dumped(write(rows[i]));
    }
    out_ << (rows.empty() ? "]" : "\n  ]") << (last ? "\n" : ",\n");
}

void HistoryJsonWriter::writeHistory(const std::vector<RunRecord>& runs, const std::vector<HistoryValue>& values)
{
    out_ << "{\n";
    writeList(
        "runs", runs,
        [](const RunRecord& run) {
            // ordered_json keeps keys in the order they are assigned, so moving these lines
            // changes the output.
            nlohmann::ordered_json json;
            json["run"] = run.id;
            json["time"] = run.info.time;
            json["label"] = run.info.label;
            json["model"] = run.info.model;
            json["digest"] = run.info.digest;
            json["status"] = run.status;
            json["failing"] = run.failing;
            json["kept"] = run.kept;
            return json;
        },
        false);
    writeList(
        "values", values,
        [](const HistoryValue& value) {
            nlohmann::ordered_json json;
            json["run"] = value.run;
            json["metric"] = value.result.metric;
            json["artifacts"] = idsJson(value.result.artifacts);
            json["for"] = idsJson(value.result.forIds);
            json["value"] = valueJson(value.result.value);
            return json;
        },
        true);
    out_ << "}\n";
}

void HistoryJsonWriter::writeDiff(const RunRecord& from, const RunRecord& to, const RunDifference& difference)
{
    out_ << "{\n  \"from\": " << from.id << ",\n  \"to\": " << to.id << ",\n";
    writeList(
        "changes", difference.changes,
        [](const RunChange& change) {
            nlohmann::ordered_json json;
            json["metric"] = change.metric;
            json["artifacts"] = idsJson(change.artifacts);
            json["for"] = idsJson(change.forIds);
            json["before"] = valueJson(change.before);
            json["after"] = valueJson(change.after);
            json["delta"] = deltaJson(change);
            // The key is left out, not set to null, when the change carries no earlier artifacts.
            if (change.artifactsBefore) {
                json["artifactsBefore"] = idsJson(*change.artifactsBefore);
            }
            return json;
        },
        false);
    const DiffSummary& summary = difference.summary;
    nlohmann::ordered_json json;
    json["changed"] = summary.changed;
    json["added"] = summary.added;
    json["removed"] = summary.removed;
    json["unchanged"] = summary.unchanged;
    out_ << "  \"summary\": " << json.dump() << "\n}\n";
}

} // namespace qddash
