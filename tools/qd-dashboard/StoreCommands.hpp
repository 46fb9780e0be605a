#pragma once

// The commands that read a store: history, diff and report.

#include "dashboard/output/OutputFile.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qdcli {

struct StoreOptions {
    std::string store;
    std::vector<std::string> metrics;
    std::vector<std::string> artifacts;
    std::vector<std::int64_t> runs;
    std::string format = "table";
};

struct ReportOptions {
    std::string store;
    std::string html;
    std::vector<std::string> labels;
};

// Prints the stored runs and their values, oldest first; the exit status.
int showHistory(const StoreOptions& options, qddash::OutputFile& out);

// Prints the rows that changed between two stored runs; the exit status.
int showDiff(const StoreOptions& options, qddash::OutputFile& out);

// Writes the history page of a store; the exit status.
int writeReport(const ReportOptions& options);

} // namespace qdcli
