// The writers that write a run's rows ahead, on the thread that made them,
// give the same bytes as when every row comes to them one by one.

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/report/ReportWriter.hpp"
#include "dashboard/sink/RowBuffer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const model = R"({"artifacts": [
  {"id": "a", "type": "t"}, {"id": "b,\"c\"", "type": "t"}, {"id": "null", "type": "t"}]})";

const qddash::MetricHandle m("m", 0);
const qddash::MetricHandle n("n", 1);
const qddash::MetricHandle mn("m,n", 2);

// Parts of a run: one with no rows and one of errors alone before the
// first result, then results with an error among them, then results of two
// more metrics.
std::vector<std::unique_ptr<qddash::RowBuffer>> parts()
{
    std::vector<std::unique_ptr<qddash::RowBuffer>> parts;
    for (const qddash::MetricHandle* metric : {&m, &n, &m, &mn, &n}) {
        parts.push_back(std::make_unique<qddash::RowBuffer>(*metric));
    }
    parts[1]->addError(n, {}, "no \"answer\"");
    parts[2]->addResult(m, std::uint64_t {3}, {0, 1}, {0});
    parts[2]->addError(m, {2}, "it failed");
    parts[2]->addResult(m, std::vector<std::uint64_t> {}, {2}, {2});
    parts[3]->addResult(mn, std::vector<std::uint64_t> {1, 2}, {qddash::noNode}, {});
    parts[4]->addResult(n, std::uint64_t {0}, {1}, {1});
    return parts;
}

std::string written(qddash::ReportFormat format, bool ahead, const qddash::ModelGraph& graph)
{
    std::ostringstream out;
    const std::unique_ptr<qddash::ReportWriter> writer = qddash::makeReportWriter(format, out, graph);
    for (const std::unique_ptr<qddash::RowBuffer>& part : parts()) {
        if (!ahead) {
            part->replay(*writer);
            continue;
        }
        if (const qddash::RowText* text = writer->getRowText()) {
            part->writeText(*text);
        }
        writer->takeRows(*part);
    }
    writer->finish();
    std::ostringstream errors;
    writer->writeErrors(errors);
    return out.str() + errors.str();
}

TEST(RowText, RowsWrittenAheadGiveTheBytesOfRowsOneByOne)
{
    const qddash::ModelGraph graph(qddash::readModelDescription(model, "m.json"), "m.json");
    for (const char* name : {"csv", "json", "table"}) {
        SCOPED_TRACE(name);
        const qddash::ReportFormat format = qddash::reportFormatNamed(name);
        const std::string oneByOne = written(format, false, graph);
        EXPECT_EQ(written(format, true, graph), oneByOne);
        EXPECT_NE(oneByOne.find("it failed"), std::string::npos);
    }
    // The two formats whose rows' text stands alone write it ahead.
    std::ostringstream out;
    EXPECT_NE(qddash::makeReportWriter(qddash::ReportFormat::Csv, out, graph)->getRowText(), nullptr);
    EXPECT_NE(qddash::makeReportWriter(qddash::ReportFormat::Json, out, graph)->getRowText(), nullptr);
    EXPECT_EQ(qddash::makeReportWriter(qddash::ReportFormat::Table, out, graph)->getRowText(), nullptr);
    // A name outside the three is refused, not taken for one of them.
    EXPECT_THROW(qddash::reportFormatNamed("Table"), std::invalid_argument);
}

} // namespace
