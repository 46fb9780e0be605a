/*
 * Writes one SARIF 2.1.0 run from a list of violations. Errors and the gate's data are gathered
 * first, and write() then builds the rule list, the notifications and the results in that order,
 * since results and notifications refer to rules by their index. Small helpers each build one JSON
 * object; the outer frame is written as plain text around them. Violations of this run and fixed
 * ones of the baseline share one results array, with the same kind of location and fingerprint.
 */
#include "dashboard/review/SarifLog.hpp"

#include "dashboard/limits/Baseline.hpp"
#include "dashboard/report/ReportText.hpp"
#include "dashboard/review/MetricHelp.hpp"
#include "dashboard/review/ViolationPlace.hpp"
#include "dashboard/rows/ResultPeak.hpp"
#include "dashboard/store/ModelDigest.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qddash {

namespace {

using Json = nlohmann::ordered_json;

// Texts come from models; a byte that is not UTF-8 is replaced rather than
// failing the log.
std::string dumped(const Json& json)
{
    // An indent of -1 puts the whole value on one line, which the hand-written frame in write()
    // counts on. The library's default handler would throw on a bad byte.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json textJson(const std::string& text)
{
    return Json {{"text", text}};
}

Json valueJson(const ResultValue& value)
{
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

// Builds a rule even for a metric without help, with the same text in every field. Leaving it out
// would shift the later rules and make each ruleIndex after it point at the wrong one.
Json ruleJson(const std::string& metric)
{
    const std::vector<MetricHelp>& help = metricHelp();
    const auto found = std::find_if(help.begin(), help.end(), [&](const MetricHelp& h) { return h.id == metric; });
    Json rule;
    rule["id"] = metric;
    if (found == help.end()) {
        const std::string text = "The metric " + metric + ", which docs/metrics.md does not describe.";
        rule["name"] = "UndocumentedMetricAboveLimit";
        rule["shortDescription"] = textJson(text);
        rule["fullDescription"] = textJson(text);
        rule["help"] = Json {{"text", text}, {"markdown", text}};
        return rule;
    }
    rule["name"] = found->name;
    rule["shortDescription"] = textJson(found->shortDescription);
    rule["fullDescription"] = textJson(found->fullDescription);
    rule["help"] = Json {{"text", found->help}, {"markdown", found->helpMarkdown}};
    return rule;
}

// A result's location: `where` its file and line, the artifact of `id` at
// `address` its logical location.
Json locationJson(const SarifLocator::Location& where, const std::string& id, const std::string& address)
{
    Json logical {{"name", id}};
    if (!address.empty()) {
        // The address is left out when empty rather than written as an empty name.
        logical["fullyQualifiedName"] = address;
    }
    Json location;
    // For a model read from standard input there may be no file at all, and the result then has
    // only its logical location.
    if (where.file) {
        location["physicalLocation"]
            = Json {{"artifactLocation", Json {{"uri", where.file->uri}, {"uriBaseId", where.file->baseId}}},
                    {"region", Json {{"startLine", where.line}}}};
    }
    // SARIF wants an array here even for one entry, and Json::array makes that explicit, as a
    // plain brace list could be read as a copy of the object.
    location["logicalLocations"] = Json::array({logical});
    return location;
}

// The artifact at `place` as a message names it: its address and id.
std::string artifactText(const ViolationPlace& place)
{
    const std::string id = place.id.value_or("null");
    // Gives "src/a.cpp (7)" with an address, "7" without one, and "null" for a subject with no id.
    return place.address.empty() ? id : place.address + " (" + id + ")";
}

// What a reviewer reads of violation `v`: the metric, the artifact by
// address and id, the value, the limit and the class.
std::string messageOf(const Violation& v, const ViolationPlace& place)
{
    std::string message = v.metric + " of " + artifactText(place) + " is " + valueText(v.value) + ", above ";
    // Under the increase rule the limit already includes the baseline. With 10 before and a limit
    // of 12, the text reads "above 12, its value in the baseline 10 plus the allowed increase 2".
    // Without a baseline value there is nothing to split, so the plain wording is used.
    if (v.rule == LimitRule::Increase && v.baseline) {
        const std::uint64_t before = peakOf(*v.baseline);
        message += std::to_string(v.limit) + ", its value in the baseline " + std::to_string(before)
            + " plus the allowed increase " + std::to_string(v.limit - before);
    } else {
        message += "its limit " + std::to_string(v.limit);
    }
    const std::string_view violationClass = classText(v.violationClass);
    if (!violationClass.empty()) {
        message += "; " + std::string(violationClass);
        if (v.baseline) {
            message += ", " + valueText(*v.baseline) + " in the baseline";
        }
    }
    return message + ".";
}

// The result of violation `v`, its rule's index in `rules`.
Json resultJson(const Violation& v, const std::vector<std::string>& rules, bool againstBaseline,
                const ModelGraph& graph, const SarifLocator& locator)
{
    const ViolationPlace place = placeOf(v, graph, "");
    const SarifLocator::Location where = locator.locate(v, place, graph);
    // Relies on write() having added this violation's metric to the rules; for a missing one the
    // index would be the list's size, which names no rule.
    const auto ruleIndex = std::find(rules.begin(), rules.end(), v.metric) - rules.begin();
    Json result;
    result["ruleId"] = v.metric;
    result["ruleIndex"] = ruleIndex;
    // Kept violations stay visible as notes, so only those that fail the run show as errors.
    result["level"] = isFailing(v.violationClass) ? "error" : "note";
    result["message"] = textJson(messageOf(v, place));
    result["locations"] = Json::array({locationJson(where, place.id.value_or("null"), place.address)});
    // The subject's key, the same in every run that has the subject.
    result["partialFingerprints"]
        = Json {{"qdSubject/v2", sha256Of(subjectOf(v.metric, v.artifacts, v.forArtifacts, graph).key)}};
    if (againstBaseline) {
        result["baselineState"] = baselineState(v.violationClass);
    }
    Json properties;
    properties["value"] = valueJson(v.value);
    properties["limit"] = v.limit;
    properties["limitRule"] = std::string(ruleText(v.rule));
    if (!classText(v.violationClass).empty()) {
        properties["class"] = std::string(classText(v.violationClass));
    }
    if (v.baseline) {
        properties["baselineValue"] = valueJson(*v.baseline);
    }
    if (where.unplacedFile) {
        properties["unplacedFile"] = *where.unplacedFile;
    }
    result["properties"] = properties;
    return result;
}

// The result of a baseline's violation `f` that is none now: placed at its
// subject where this run's model still has an artifact of its id (it is
// within its limit now), else at the model description.
Json fixedJson(const BaselineViolation& f, const std::vector<std::string>& rules, const SarifLocator& locator,
               const ModelGraph& graph)
{
    // There are two ways to have no id: a null pointer when no subject is found, and an empty
    // optional when the subject has none. Both read "null" below.
    const std::optional<std::string>* subject = subjectArtifact(f.artifacts, f.forIds);
    const std::string id = subject != nullptr && *subject ? **subject : "null";
    // A temporary violation lets placeOf() and locate() serve fixed entries too. The limit matters
    // as well, since it picks the decision whose line is reported.
    Violation placed;
    placed.metric = f.metric;
    placed.value = f.baseline;
    placed.limit = f.limit;
    const alm::Artifact artifact = subject != nullptr && *subject ? graph.findArtifact(**subject) : alm::Artifact();
    // When the id is no longer in this model, the artifact list stays empty and the stored id is
    // used in the message.
    if (!artifact.isEmpty()) {
        placed.artifacts.push_back(graph.findNode(artifact));
    }
    const ViolationPlace place = placeOf(placed, graph, "");
    const SarifLocator::Location where = locator.locate(placed, place, graph);
    Json result;
    result["ruleId"] = f.metric;
    result["ruleIndex"] = std::find(rules.begin(), rules.end(), f.metric) - rules.begin();
    // SARIF requires level "none" for a result whose kind is not "fail", so these two lines belong
    // together.
    result["kind"] = "pass";
    result["level"] = "none";
    result["message"] = textJson(f.metric + " of " + (place.id ? artifactText(place) : id) + " was "
                                 + valueText(f.baseline) + " in the baseline, above its limit "
                                 + std::to_string(f.limit) + "; fixed: gone or within its limit now.");
    result["locations"] = Json::array({locationJson(where, id, place.address)});
    // The same fingerprint name and hash as in resultJson(), here over the stored subject.
    // Changing one side alone would stop a fixed result from matching the violation it once was.
    result["partialFingerprints"] = Json {{"qdSubject/v2", sha256Of(f.subject)}};
    result["baselineState"] = "absent";
    result["properties"] = Json {{"baselineValue", valueJson(f.baseline)}, {"limit", f.limit}, {"class", "fixed"}};
    if (where.unplacedFile) {
        result["properties"]["unplacedFile"] = *where.unplacedFile;
    }
    return result;
}

// How the run's URIs' bases are described: what they stand for, without the
// machine's own paths.
Json uriBasesJson(const SarifLocator& locator)
{
    Json bases;
    bases[std::string(SarifLocator::sourceRoot)] = Json {
        {"description",
         textJson("The working directory of the run: file artifacts' addresses and the model description's path are "
                  "relative to it.")}};
    // The second base is described only when the model file uses it, while the first is always
    // listed.
    if (locator.usesModelDirectory()) {
        bases[std::string(SarifLocator::modelDirectory)] = Json {
            {"description", textJson("The directory of the model description, outside the working directory.")}};
    }
    return bases;
}

} // namespace

// An absolute model path is compared with the working directory here, while locator_ is built, so
// changing directory later does not alter the URIs.
SarifLog::SarifLog(const ModelGraph& graph, const std::optional<std::string>& modelFile,
                   std::vector<std::string> metrics, SarifAutomation automation)
    : graph_(graph), locator_(modelFile), metrics_(std::move(metrics)), automation_(std::move(automation))
{
}

// Plain results are dropped on purpose: the log holds only the violations handed to write().
void SarifLog::addResult(const MetricHandle& /*metric*/, const ResultValue& /*value*/,
                         const std::vector<NodeIndex>& /*artifacts*/, const std::vector<NodeIndex>& /*forArtifacts*/)
{
}

// Errors wait here until write() turns them into notifications.
void SarifLog::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                        const std::string& message)
{
    errors_.push_back(RunError {metric.getID(), forArtifacts, message});
}

// Must come before write() to have an effect. It supplies the run's baseline properties and the
// fixed results; whether results carry a baseline state is decided by write()'s own argument.
void SarifLog::setGate(const BaselineRun& baseline, std::vector<BaselineViolation> fixed)
{
    baseline_ = baseline;
    fixed_ = std::move(fixed);
}

void SarifLog::write(std::ostream& out, const std::vector<Violation>& violations, bool againstBaseline) const
{
    // The given metrics come first, so they are listed as rules even without a violation. With
    // metrics A and B, violations of C and A, and a fixed D, the rules are A, B, C, D, and C has
    // index 2. The list must be complete before the first result is built.
    std::vector<std::string> rules = metrics_;
    for (const Violation& v : violations) {
        if (std::find(rules.begin(), rules.end(), v.metric) == rules.end()) {
            rules.push_back(v.metric);
        }
    }
    for (const BaselineViolation& f : fixed_) {
        if (std::find(rules.begin(), rules.end(), f.metric) == rules.end()) {
            rules.push_back(f.metric);
        }
    }
    Json driver;
    driver["name"] = "qd-dashboard";
    driver["fullName"] = "qd-dashboard " QD_VERSION ", the metric dashboard of Quadrel models";
    driver["version"] = QD_VERSION;
    driver["semanticVersion"] = QD_VERSION;
    driver["informationUri"] = QD_INFORMATION_URI;
    driver["rules"] = Json::array();
    for (const std::string& metric : rules) {
        driver["rules"].push_back(ruleJson(metric));
    }

    Json notifications = Json::array();
    for (const RunError& e : errors_) {
        Json notification;
        notification["level"] = "error";
        std::string where;
        for (const std::optional<std::string>& id : nodeIds(e.forArtifacts, graph_)) {
            where += (where.empty() ? "" : " ") + id.value_or("null");
        }
        notification["message"] = textJson(e.metric + " [" + where + "]: " + e.message);
        const auto rule = std::find(rules.begin(), rules.end(), e.metric);
        // Metrics that only had errors are not added to the rules, so such a notification may have
        // no rule to point to.
        if (rule != rules.end()) {
            notification["associatedRule"] = Json {{"id", e.metric}, {"index", rule - rules.begin()}};
        }
        notifications.push_back(notification);
    }
    Json invocation;
    // Only errors count here; violations, even failing ones, leave the run successful.
    invocation["executionSuccessful"] = errors_.empty();
    invocation["toolExecutionNotifications"] = notifications;

    Json automation;
    automation["id"] = automation_.id;
    // The properties object comes into being with its first entry, so without properties the key
    // is absent.
    for (const auto& [name, value] : automation_.properties) {
        automation["properties"][name] = value;
    }

    // The results, of which a large model has many, are written one by
    // one rather than held as one document.
    const Json tool = Json {{"driver", driver}};
    const Json invocations = Json::array({invocation});
    // From here on each part writes the comma before itself, so an optional part can be left out
    // without breaking the JSON.
    out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
        << "  \"runs\": [\n    {\n      \"tool\": " << dumped(tool)
        << ",\n      \"automationDetails\": " << dumped(automation)
        << ",\n      \"originalUriBaseIds\": " << dumped(uriBasesJson(locator_))
        << ",\n      \"invocations\": " << dumped(invocations);
    if (baseline_) {
        out << ",\n      \"properties\": "
            << dumped(Json {{"baseline",
                             Json {{"run", baseline_->id}, {"label", baseline_->label}, {"time", baseline_->time}}}});
    }
    out << ",\n      \"results\": [";
    // Shared by both loops, so the comma is right even when there are only fixed results.
    bool first = true;
    for (const Violation& v : violations) {
        out << (first ? "\n" : ",\n") << "        " << dumped(resultJson(v, rules, againstBaseline, graph_, locator_));
        first = false;
    }
    for (const BaselineViolation& f : fixed_) {
        out << (first ? "\n" : ",\n") << "        " << dumped(fixedJson(f, rules, locator_, graph_));
        first = false;
    }

    // With no results the bracket closes at once, giving an empty array.
    out << (first ? "]" : "\n      ]") << "\n    }\n  ]\n}\n";
}

} // namespace qddash
