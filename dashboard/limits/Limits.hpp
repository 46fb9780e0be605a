#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qddash {

// A limit could not be read; the message names the option or the file and
// what was wrong.
class LimitsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest value each metric may take, from --max ID=N options and a
// --limits file ({"ID": {"max": N}}). A metric given on the command line
// takes that limit over the file's.
class Limits {
public:
    Limits() = default;

    // Reads the file at `path`; throws LimitsError naming it and the entry.
    void addFile(const std::string& path);
    // Parses the JSON text of a limits file; `name` is how errors name it.
    void addFileText(const std::string& text, const std::string& name);
    // One --max option's value, "ID=N"; throws LimitsError for another form
    // or for a metric given twice on the command line.
    void addOption(const std::string& option);

    bool empty() const { return fromFiles_.empty() && fromOptions_.empty(); }
    std::optional<std::uint64_t> find(const std::string& metric) const;
    // The metrics that have a limit, sorted.
    std::vector<std::string> getMetrics() const;

private:
    std::map<std::string, std::uint64_t> fromFiles_;
    std::map<std::string, std::uint64_t> fromOptions_;
};

} // namespace qddash
