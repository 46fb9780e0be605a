/*
 * Turns a violation into a file URI and a line for SARIF. The constructor settles once how the
 * model description is named, and locate() starts from that answer, replacing it when the subject
 * has a usable file address. Both pass their paths through relativeUri(), which either returns an
 * escaped path that stays below its base or nothing, and nothing leads to a fallback rather than
 * an error.
 */
#include "dashboard/review/SarifLocator.hpp"

#include "dashboard/catalog/ArtifactTypes.hpp"
#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/review/ViolationPlace.hpp"
#include "host/ca_utils/TelvarCounts.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qddash {

namespace {

// A drive letter counts as a scheme, so "C:\m.json" is refused. "1:x" starts with a digit and
// "a/b:c" has a slash before the colon, so both pass, and relativeUri() writes their colon as %3A.
bool hasScheme(std::string_view path)
{
    const auto colon = path.find(':');
    if (colon == std::string_view::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(path[0])) == 0) {
        return false;
    }
    return std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    });
}

bool isCodeType(const std::string& type)
{
    const auto& types = artifacttype::codeTypes;
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The line of a code artifact's own file where `violation` is: where its
// decisions pass the limit, for the metrics that count them; else the
// code's first line.
std::size_t codeLine(const Violation& violation, const std::u16string& code)
{
    std::uint64_t decision = 0;
    // The line wanted is that of the first decision beyond the limit: with a limit of 3, the
    // fourth.
    if (violation.metric == metricid::telvarDecisions) {
        decision = violation.limit + 1;
    } else if (violation.metric == metricid::cyclomaticComplexity) {
        // One more than the decisions: the limit's own decision passes it.
        decision = violation.limit;
    }
    return metric::ca_utils::findDecisionLine(code, decision).value_or(1);
}

} // namespace

std::optional<std::string> SarifLocator::relativeUri(std::string_view path)
{
    if (path.empty() || path[0] == '/' || path[0] == '\\' || hasScheme(path)) {
        return std::nullopt;
    }
    std::string uri;
    std::size_t begin = 0;
    // The last segment ends at path.size(), which sets begin one past it and stops the loop. A
    // trailing slash gives one more, empty segment, which is skipped.
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", begin), path.size());
        const std::string_view segment = path.substr(begin, end - begin);
        begin = end + 1;
        if (segment.empty() || segment == ".") {
            continue;
        }
        // ".." is refused even where it would stay inside, as in "a/../b". The constructor
        // normalizes its path first, so there only a path that really climbs out still has one.
        if (segment == "..") {
            return std::nullopt;
        }
        uri += uri.empty() ? "" : "/";
        for (const char c : segment) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) != 0 || std::string_view("-._~").find(c) != std::string_view::npos) {
                uri += c;
            } else {
                // Room for a percent sign, two hex digits and the closing null. Escaping works on
                // bytes, so a two-byte UTF-8 letter becomes two escapes, such as %C3%A9.
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
                uri += escaped;
            }
        }
    }
    if (uri.empty()) {
        return std::nullopt;
    }
    return uri;
}

SarifLocator::SarifLocator(const std::optional<std::string>& modelPath)
{
    if (!modelPath) {
        return;
    }
    namespace fs = std::filesystem;
    const fs::path path = fs::path(*modelPath).lexically_normal();
    std::optional<std::string> uri;
    if (path.is_relative()) {
        uri = relativeUri(path.generic_string());
    } else {
        // If the working directory cannot be read, uri stays empty and the model falls back to its
        // bare name.
        std::error_code error;
        const fs::path workingDirectory = fs::current_path(error);
        if (!error) {
            uri = relativeUri(path.lexically_relative(workingDirectory.lexically_normal()).generic_string());
        }
    }
    if (uri) {
        modelFile_ = FileUri {*uri, sourceRoot};
        return;
    }
    // Outside the working directory: the model's name, in its own directory.
    const std::optional<std::string> name = relativeUri(path.filename().string());
    // A path without a usable file name, such as one ending in a slash, is called "model".
    modelFile_ = FileUri {name.value_or("model"), modelDirectory};
}

SarifLocator::Location SarifLocator::locate(const Violation& violation, const ViolationPlace& place,
                                            const ModelGraph& graph) const
{
    Location location {modelFile_, 1, std::nullopt};
    const std::vector<alm::Artifact>& artifacts = graph.getArtifacts();
    std::optional<std::string> fileAddress;
    const std::u16string* code = nullptr;
    // A subject held by a file artifact gets that file's path but no code, so its line stays 1.
    if (place.inFileArtifact) {
        fileAddress = place.path;
    } else if (place.node < artifacts.size()) {
        const alm::Artifact& artifact = artifacts[place.node];
        if (isCodeType(artifact->getType()) || artifacttype::isFile(artifact->getType())) {
            fileAddress = place.address;
            if (artifact->getCode()) {
                code = &*artifact->getCode();
            }
        }
    }
    if (!fileAddress) {
        return location;
    }
    const std::optional<std::string> uri = relativeUri(*fileAddress);
    if (!uri) {
        location.unplacedFile = *fileAddress;
        return location;
    }
    location.file = FileUri {*uri, sourceRoot};
    if (code != nullptr) {
        location.line = codeLine(violation, *code);
    }
    return location;
}

} // namespace qddash
