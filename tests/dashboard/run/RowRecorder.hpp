/*
 * Turns the result and error callbacks of a report sink into lines of text, appended to one public
 * list in the order the calls arrive. Both callbacks print node indices through the same private
 * helper, so an index list looks alike in either kind of row. Nothing is cleared between calls, so
 * a recorder given to several runs gathers the rows of each, one after the other.
 */
#pragma once

// A sink that keeps every row as one line of text, so that the rows of two
// runs compare as lists of strings.

#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace qdtest {

class RowRecorder : public qddash::ReportSink {
public:
    void addResult(const qddash::MetricHandle& metric, const qddash::ResultValue& value,
                   const std::vector<qddash::NodeIndex>& artifacts,
                   const std::vector<qddash::NodeIndex>& forArtifacts) override
    {
        std::ostringstream row;
        row << metric.getID() << " = ";
        if (const auto* count = std::get_if<std::uint64_t>(&value)) {
            row << *count;
        } else {
            row << "[";
            for (const std::uint64_t v : std::get<std::vector<std::uint64_t>>(value)) {
                row << v << " ";
            }
            row << "]";
        }
        row << " on " << text(artifacts) << "for " << text(forArtifacts);
        rows.push_back(row.str());
    }
    void addError(const qddash::MetricHandle& metric, const std::vector<qddash::NodeIndex>& forArtifacts,
                  const std::string& message) override
    {
        rows.push_back(metric.getID() + " raised " + message + " for " + text(forArtifacts));
    }

    std::vector<std::string> rows;

private:
    // Puts a space after each index, the last one too: {1, 0} gives "1 0 " and an empty list gives
    // "". Expected rows therefore end in a space.
    static std::string text(const std::vector<qddash::NodeIndex>& indices)
    {
        std::string out;
        for (const qddash::NodeIndex i : indices) {
            out += std::to_string(i) + " ";
        }
        return out;
    }
};

} // namespace qdtest
