#pragma once

// The commands that run the bundle's metrics: list and run.

#include "dashboard/output/OutputFile.hpp"
#include "dashboard/session/RunSettings.hpp"
#include "dashboard/status/ExitStatus.hpp"

#include <string>

namespace qdcli {

using RunOptions = qddash::RunSettings;

// Prints the identifiers the bundle at `bundle` (the default one when empty)
// publishes.
qddash::ExitStatus listMetrics(const std::string& bundle, qddash::OutputFile& out);

// Runs the metrics `options` asks for and writes their report to `out` and
// the files it names.
qddash::ExitStatus runMetrics(const RunOptions& options, qddash::OutputFile& out);

} // namespace qdcli
