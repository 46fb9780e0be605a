/*
 * Maps a format name to its enum value by exact, case-sensitive match, so "JSON" or an empty name
 * throws.
 */
#include "dashboard/report/ReportFormat.hpp"

#include <stdexcept>

namespace qddash {

ReportFormat reportFormatNamed(const std::string& name)
{
    if (name == "table") {
        return ReportFormat::Table;
    }
    if (name == "json") {
        return ReportFormat::Json;
    }
    if (name == "csv") {
        return ReportFormat::Csv;
    }
    throw std::invalid_argument("unknown output format \"" + name + "\"");
}

} // namespace qddash
