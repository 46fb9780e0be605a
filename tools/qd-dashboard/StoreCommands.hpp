#pragma once

// The commands that read a store: history, diff and report.

#include "dashboard/output/OutputFile.hpp"
#include "dashboard/status/ExitStatus.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdcli {

struct StoreOptions {
    std::string store;
    std::vector<std::string> metrics;
    std::vector<std::string> artifacts;
    // Runs as people name them: a number, a label, last or last~N.
    std::vector<std::string> runs;
    // Only the last this many runs (history); none for all.
    std::optional<std::size_t> last;
    std::string format = "table";
};

struct PruneOptions {
    std::string store;
    std::optional<std::size_t> keepLast;
    std::vector<std::string> runs;
};

struct ReportOptions {
    std::string store;
    std::string html;
    std::vector<std::string> labels;
};

// Prints the stored runs and their values, oldest first.
qddash::ExitStatus showHistory(const StoreOptions& options, qddash::OutputFile& out);

// Prints the rows that changed between two stored runs.
qddash::ExitStatus showDiff(const StoreOptions& options, qddash::OutputFile& out);

// Removes runs from a store and says how many runs and rows went.
qddash::ExitStatus pruneRuns(const PruneOptions& options, qddash::OutputFile& out);

// Writes the history page of a store.
qddash::ExitStatus writeReport(const ReportOptions& options);

} // namespace qdcli
