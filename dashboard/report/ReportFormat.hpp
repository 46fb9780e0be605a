#pragma once

#include <string>

namespace qddash {

// The output formats of a run's report, chosen once from the name the user
// gave.
enum class ReportFormat { Table, Json, Csv };

// The format named `name`: "table", "json" or "csv"; throws
// std::invalid_argument naming another.
ReportFormat reportFormatNamed(const std::string& name);

} // namespace qddash
