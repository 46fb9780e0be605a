/*
 * Turns violations and the errors of runs into one SARIF JSON document. addError() collects errors
 * while runs go on; write() then settles the list of rules, builds the tool and invocation
 * objects, and streams the results one by one between brackets written by hand. The rules come
 * first because results and notifications refer to them by position as well as by id. The helpers
 * before the class's methods each build one JSON fragment, and dumped() turns a fragment into
 * text.
 */
#include "dashboard/review/SarifLog.hpp"

#include "dashboard/limits/Baseline.hpp"
#include "dashboard/limits/LimitCheck.hpp"
#include "dashboard/report/ReportText.hpp"
#include "dashboard/review/MetricHelp.hpp"
#include "dashboard/review/ViolationPlace.hpp"
#include "dashboard/store/ModelDigest.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace qddash {

namespace {

using Json = nlohmann::ordered_json;

// Texts come from models; a byte that is not UTF-8 is replaced rather than
// failing the log.
std::string dumped(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json textJson(const std::string& text)
{
    return Json {{"text", text}};
}

Json valueJson(const ResultValue& value)
{
    // A single count becomes a JSON number and a list becomes an array, even a list of one.
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return *count;
    }
    return std::get<std::vector<std::uint64_t>>(value);
}

// How SARIF names a baseline class.
const char* baselineState(ViolationClass c)
{
    switch (c) {
    case ViolationClass::Fresh:
        return "new";
    case ViolationClass::Worse:
        return "updated";
    case ViolationClass::Kept:
        return "unchanged";
    case ViolationClass::Unclassified:
        break;
    }
    return "";
}

// A metric that metricHelp() does not list still gets a full rule, with a generic sentence built
// from its name and a pointer to the documentation.
Json ruleJson(const std::string& metric)
{
    const std::vector<MetricHelp>& help = metricHelp();
    const auto found = std::find_if(help.begin(), help.end(), [&](const MetricHelp& h) { return h.id == metric; });
    Json rule;
    rule["id"] = metric;
    rule["shortDescription"] = textJson(found != help.end() ? found->shortDescription : "The metric " + metric + ".");
    rule["help"] = textJson(found != help.end() ? found->help : "See docs/metrics.md.");
    return rule;
}

// The result of violation `v`, its rule's index in `rules`.
Json resultJson(const Violation& v, const std::vector<std::string>& rules, bool againstBaseline,
                const ModelGraph& graph, const std::string& modelPath)
{
    const ViolationPlace place = placeOf(v, graph, modelPath);
    // write() has put the metric of every violation into `rules` before it calls this, so the
    // search succeeds; a metric left out would yield an index one past the end.
    const auto ruleIndex = std::find(rules.begin(), rules.end(), v.metric) - rules.begin();
    // The full stop is added only when the message is stored, so that the class in parentheses can
    // still follow the limit.
    std::string message = v.metric + " is " + valueText(v.value) + ", above "
        + (v.rule == LimitRule::Increase ? "the baseline's value plus its allowed increase, "
                                         : std::string("its limit "))
        + std::to_string(v.limit);
    if (!classText(v.violationClass).empty()) {
        message += " (" + std::string(classText(v.violationClass)) + ")";
    }
    Json logical;
    // A violation without a subject is still given a logical location, named "null" and without a
    // qualified name.
    logical["name"] = place.id.value_or("null");
    if (!place.address.empty()) {
        logical["fullyQualifiedName"] = place.address;
    }
    Json location;
    location["physicalLocation"] = Json {{"artifactLocation", Json {{"uri", SarifLog::uriOf(place.path)}}}};
    location["logicalLocations"] = Json::array({logical});
    Json result;
    result["ruleId"] = v.metric;
    result["ruleIndex"] = ruleIndex;
    // Decided by the same test as the notes and the table use, so the three agree on what fails.
    result["level"] = isFailing(v.violationClass) ? "error" : "note";
    result["message"] = textJson(message + ".");
    result["locations"] = Json::array({location});
    // The subject's key, the same in every run that has the subject.
    result["partialFingerprints"] = Json {
        {"qdSubject/v1", sha256Of(subjectKey(v.metric, nodeIds(v.artifacts, graph), nodeIds(v.forArtifacts, graph)))}};
    if (againstBaseline) {
        result["baselineState"] = baselineState(v.violationClass);
    }
    Json properties;
    // The numbers are repeated here as JSON values, so that a reader of the log need not parse
    // them out of the message.
    properties["value"] = valueJson(v.value);
    properties["limit"] = v.limit;
    properties["limitRule"] = std::string(ruleText(v.rule));
    if (!classText(v.violationClass).empty()) {
        properties["class"] = std::string(classText(v.violationClass));
    }
    if (v.baseline) {
        properties["baselineValue"] = valueJson(*v.baseline);
    }
    result["properties"] = properties;
    return result;
}

} // namespace

// The graph is held by reference and read again in write(), so it must outlive this object.
SarifLog::SarifLog(const ModelGraph& graph, std::string modelPath, std::vector<std::string> metrics)
    : graph_(graph), modelPath_(std::move(modelPath)), metrics_(std::move(metrics))
{
}

void SarifLog::addResult(const std::string& /*metric*/, const ResultValue& /*value*/,
                         const std::vector<NodeIndex>& /*artifacts*/, const std::vector<NodeIndex>& /*forArtifacts*/)
{
}

void SarifLog::addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                        const std::string& message)
{
    // Only node indices are kept; write() looks their ids up in the graph.
    errors_.push_back(RunError {metric, forArtifacts, message});
}

std::string SarifLog::uriOf(const std::string& path)
{
    std::string uri = !path.empty() && path[0] == '/' ? "file://" : "";
    for (const char c : path) {
        // isalnum() is undefined for negative values, and a signed byte would print with its sign
        // extended. As unsigned, the two UTF-8 bytes of "é" become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || std::string_view("-._~/").find(c) != std::string_view::npos) {
            uri += c;
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

void SarifLog::write(std::ostream& out, const std::vector<Violation>& violations, bool againstBaseline) const
{
    // The metrics that ran keep their order and positions; a violation's metric that is not among
    // them is appended once.
    std::vector<std::string> rules = metrics_;
    for (const Violation& v : violations) {
        if (std::find(rules.begin(), rules.end(), v.metric) == rules.end()) {
            rules.push_back(v.metric);
        }
    }
    Json driver;
    driver["name"] = "qd-dashboard";
    driver["version"] = QD_VERSION;
    driver["rules"] = Json::array();
    for (const std::string& metric : rules) {
        driver["rules"].push_back(ruleJson(metric));
    }

    Json notifications = Json::array();
    for (const RunError& e : errors_) {
        Json notification;
        notification["level"] = "error";
        std::string where;
        // Ids are joined by single blanks, with "null" for a node that has none, so a run for no
        // artifacts reads "[]".
        for (const std::optional<std::string>& id : nodeIds(e.forArtifacts, graph_)) {
            where += (where.empty() ? "" : " ") + id.value_or("null");
        }
        notification["message"] = textJson(e.metric + " [" + where + "]: " + e.message);
        const auto rule = std::find(rules.begin(), rules.end(), e.metric);
        // An error's metric need not be among the rules; the reference is then left out rather
        // than pointing past the end.
        if (rule != rules.end()) {
            notification["associatedRule"] = Json {{"id", e.metric}, {"index", rule - rules.begin()}};
        }
        notifications.push_back(notification);
    }
    Json invocation;
    // Tells only whether runs raised errors; violations do not make it false.
    invocation["executionSuccessful"] = errors_.empty();
    invocation["toolExecutionNotifications"] = notifications;

    // The results, of which a large model has many, are written one by
    // one rather than held as one document.
    const Json tool = Json {{"driver", driver}};
    const Json invocations = Json::array({invocation});
    out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
        << "  \"runs\": [\n    {\n      \"tool\": " << dumped(tool)
        << ",\n      \"invocations\": " << dumped(invocations) << ",\n      \"results\": [";
    bool first = true;
    for (const Violation& v : violations) {
        // The comma goes before each result but the first, so none trails after the last.
        out << (first ? "\n" : ",\n") << "        "
            << dumped(resultJson(v, rules, againstBaseline, graph_, modelPath_));
        first = false;
    }

    // Without violations `first` is still true and the array closes at once, as "[]".
    out << (first ? "]" : "\n      ]") << "\n    }\n  ]\n}\n";
}

} // namespace qddash
