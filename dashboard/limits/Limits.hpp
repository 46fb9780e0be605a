#pragma once

#include "dashboard/status/DashboardError.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qddash {

// The largest value each metric may take, and the most it may rise over a
// baseline run, from --max ID=N and --max-increase ID=N options and a
// --limits file ({"ID": {"max": N, "increase": M}}). A limit given on the
// command line takes the place of the file's.
class Limits {
public:
    Limits() = default;

    // Reads the file at `path`; throws a limits error naming it and the entry.
    void addFile(const std::string& path);
    // Parses the JSON text of a limits file; `name` is how errors name it.
    void addFileText(const std::string& text, const std::string& name);
    // One --max option's value, "ID=N"; throws a limits error for another form
    // or for a metric given twice on the command line.
    void addOption(const std::string& option);
    // One --max-increase option's value, "ID=N", checked as addOption().
    void addIncreaseOption(const std::string& option);

    bool empty() const;
    // The metric's maximum, if it has one.
    std::optional<std::uint64_t> find(const std::string& metric) const;
    // The most the metric's value may rise over the baseline, if limited.
    std::optional<std::uint64_t> findIncrease(const std::string& metric) const;
    // The metrics that have a limit of either kind, sorted.
    std::vector<std::string> getMetrics() const;

private:
    // One kind of limit: the file's and the options'.
    struct Kind {
        std::map<std::string, std::uint64_t> fromFiles;
        std::map<std::string, std::uint64_t> fromOptions;
        std::optional<std::uint64_t> find(const std::string& metric) const;
    };
    void addOption(const std::string& option, const char* name, Kind& kind);

    Kind max_;
    Kind increase_;
};

} // namespace qddash
