#include "dashboard/limits/Limits.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace qddash {

namespace {

// A count written in decimal digits that fits 64 bits.
std::optional<std::uint64_t> countOf(const std::string& text)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char digit : text) {
        const auto d = static_cast<std::uint64_t>(digit - '0');
        if (value > (UINT64_MAX - d) / 10) {
            return std::nullopt;
        }
        value = value * 10 + d;
    }
    return value;
}

std::string quoted(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void Limits::addFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw LimitsError(path + ": cannot read the limits (" + std::strerror(errno) + ")");
    }
    std::ostringstream text;
    text << in.rdbuf();
    addFileText(text.str(), path);
}

void Limits::addFileText(const std::string& text, const std::string& name)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw LimitsError(name + ": not JSON: " + e.what());
    }
    if (!json.is_object()) {
        throw LimitsError(name + ": expected an object of limits, {\"ID\": {\"max\": N}}");
    }
    for (const auto& [metric, entry] : json.items()) {
        const std::string where = name + ": " + quoted(metric);
        if (!entry.is_object() || (!entry.contains("max") && !entry.contains("increase"))) {
            throw LimitsError(where + ": expected {\"max\": N} or {\"increase\": N} or both");
        }
        for (const auto& [key, value] : entry.items()) {
            if (key != "max" && key != "increase") {
                throw LimitsError(where + ": unknown key " + quoted(key)
                                  + " (a limit has only \"max\" and \"increase\")");
            }
            if (!value.is_number_unsigned()) {
                std::string message = where;
                message += "." + key + ": expected a whole number from 0 to 18446744073709551615, not ";
                message += value.dump();
                throw LimitsError(message);
            }
            (key == "max" ? max_ : increase_).fromFiles[metric] = value.get<std::uint64_t>();
        }
    }
}

void Limits::addOption(const std::string& option)
{
    addOption(option, "--max", max_);
}

void Limits::addIncreaseOption(const std::string& option)
{
    addOption(option, "--max-increase", increase_);
}

void Limits::addOption(const std::string& option, const char* name, Kind& kind)
{
    const std::string flag = std::string(name) + " ";
    const std::size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw LimitsError(flag + quoted(option) + ": expected ID=N, e.g. qdcomp.TELVARDecisions=10");
    }
    const std::string metric = option.substr(0, equals);
    const std::optional<std::uint64_t> limit = countOf(option.substr(equals + 1));
    if (!limit) {
        throw LimitsError(flag + quoted(option)
                          + ": the limit must be a whole number from 0 to "
                            "18446744073709551615");
    }
    if (kind.fromOptions.count(metric) != 0) {
        throw LimitsError(flag + quoted(option) + ": " + quoted(metric) + " already has a limit given by " + name);
    }
    kind.fromOptions[metric] = *limit;
}

bool Limits::empty() const
{
    return max_.fromFiles.empty() && max_.fromOptions.empty() && increase_.fromFiles.empty()
        && increase_.fromOptions.empty();
}

std::optional<std::uint64_t> Limits::Kind::find(const std::string& metric) const
{
    if (const auto option = fromOptions.find(metric); option != fromOptions.end()) {
        return option->second;
    }
    const auto file = fromFiles.find(metric);
    return file == fromFiles.end() ? std::nullopt : std::optional<std::uint64_t>(file->second);
}

std::optional<std::uint64_t> Limits::find(const std::string& metric) const
{
    return max_.find(metric);
}

std::optional<std::uint64_t> Limits::findIncrease(const std::string& metric) const
{
    return increase_.find(metric);
}

std::vector<std::string> Limits::getMetrics() const
{
    std::set<std::string> metrics;
    for (const Kind* kind : {&max_, &increase_}) {
        for (const auto* limits : {&kind->fromFiles, &kind->fromOptions}) {
            for (const auto& [metric, unused] : *limits) {
                metrics.insert(metric);
            }
        }
    }
    return {metrics.begin(), metrics.end()};
}

} // namespace qddash
