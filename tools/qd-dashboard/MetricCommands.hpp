#pragma once

// The commands that run the bundle's metrics: list and run.

#include "dashboard/output/OutputFile.hpp"

#include <string>
#include <vector>

namespace qdcli {

struct RunOptions {
    std::string model;
    std::vector<std::string> metrics;
    std::string format = "table";
    std::string dot;
    std::string html;
    std::string bundle;
    std::string store;
    std::string label;
    std::vector<std::string> maxima;
    std::string limitsFile;
};

// Prints the identifiers the bundle at `bundle` (the default one when empty)
// publishes; the exit status.
int listMetrics(const std::string& bundle, qddash::OutputFile& out);

// Runs the metrics `options` asks for and writes their report to `out` and
// the files it names; the exit status.
int runMetrics(const RunOptions& options, qddash::OutputFile& out);

} // namespace qdcli
