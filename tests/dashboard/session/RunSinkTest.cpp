// RunSink: where a run's rows go, for a reported run and for one made for
// the picture alone, of a metric that draws the picture and of one that
// does not.

#include "dashboard/session/RunSink.hpp"

#include "dashboard/sink/RowBuffer.hpp"

#include "tests/dashboard/run/RowRecorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

const qddash::MetricHandle depth("qdcomp.LayerDepth", 0);
const qddash::MetricHandle lines("qdcomp.TELVAReLOC", 1);

// One result and one error of `metric`.
void addRows(qddash::ReportSink& sink, const qddash::MetricHandle& metric)
{
    sink.addResult(metric, std::uint64_t {2}, {1, 0}, {0});
    sink.addError(metric, {0}, "boom");
}

// The rows row by row, as a task's buffer passed on whole, each case both ways.
class RunSinkTest : public testing::TestWithParam<bool> {
protected:
    void sendRows(qddash::ReportSink& sink, const qddash::MetricHandle& metric) const
    {
        if (!GetParam()) {
            addRows(sink, metric);
            return;
        }
        qddash::RowBuffer rows(metric);
        addRows(rows, metric);
        sink.takeRows(rows);
    }
};

INSTANTIATE_TEST_SUITE_P(RowByRowAndWhole, RunSinkTest, testing::Bool());

TEST_P(RunSinkTest, ReportedRunGivesEveryRowToTheReportAndThePictureMetricsResultsToThePicture)
{
    qdtest::RowRecorder report;
    qdtest::RowRecorder picture;
    qddash::RunSink toBoth(report, &picture, depth, qddash::RunSink::Run::Reported);
    sendRows(toBoth, depth);
    qddash::RunSink toReport(report, &picture, lines, qddash::RunSink::Run::Reported);
    sendRows(toReport, lines);
    EXPECT_EQ(report.rows,
              (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 ", "qdcomp.LayerDepth raised boom for 0 ",
                     "qdcomp.TELVAReLOC = 2 on 1 0 for 0 ", "qdcomp.TELVAReLOC raised boom for 0 "}));
    EXPECT_EQ(picture.rows, (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 "}));
}

TEST_P(RunSinkTest, ReportedRunWithoutPicture)
{
    qdtest::RowRecorder report;
    qddash::RunSink sink(report, nullptr, depth, qddash::RunSink::Run::Reported);
    sendRows(sink, depth);
    EXPECT_EQ(report.rows.size(), 2U);
}

TEST_P(RunSinkTest, PictureOnlyRunReportsItsErrorsAlone)
{
    qdtest::RowRecorder report;
    qdtest::RowRecorder picture;
    qddash::RunSink sink(report, &picture, depth, qddash::RunSink::Run::ForPictureOnly);
    sendRows(sink, depth);
    EXPECT_EQ(report.rows, (Rows {"qdcomp.LayerDepth raised boom for 0 "}));
    EXPECT_EQ(picture.rows, (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 "}));
}

} // namespace
