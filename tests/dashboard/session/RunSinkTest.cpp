// RunSink: where a run's rows go, for a reported run and for one made for
// the picture alone.

#include "dashboard/session/RunSink.hpp"

#include "dashboard/sink/RowBuffer.hpp"

#include "tests/dashboard/run/RowRecorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// One result of a hierarchy metric, one of another metric, one error.
void addRows(qddash::ReportSink& sink)
{
    sink.addResult("qdcomp.LayerDepth", std::uint64_t {2}, {1, 0}, {0});
    sink.addResult("qdcomp.TELVAReLOC", std::uint64_t {7}, {}, {3});
    sink.addError("qdcomp.LayerBreadth", {0}, "boom");
}

// The rows row by row, as a task's buffer passed on whole, each case both ways.
class RunSinkTest : public testing::TestWithParam<bool> {
protected:
    void sendRows(qddash::ReportSink& sink) const
    {
        if (!GetParam()) {
            addRows(sink);
            return;
        }
        qddash::RowBuffer rows;
        addRows(rows);
        sink.takeRows(rows);
    }
};

INSTANTIATE_TEST_SUITE_P(RowByRowAndWhole, RunSinkTest, testing::Bool());

TEST_P(RunSinkTest, ReportedRunGivesEveryRowToTheReportAndHierarchyResultsToThePicture)
{
    qdtest::RowRecorder report;
    qdtest::RowRecorder picture;
    qddash::RunSink sink(report, &picture, qddash::RunSink::Run::Reported);
    sendRows(sink);
    EXPECT_EQ(report.rows,
              (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 ", "qdcomp.TELVAReLOC = 7 on for 3 ",
                     "qdcomp.LayerBreadth raised boom for 0 "}));
    EXPECT_EQ(picture.rows, (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 "}));
}

TEST_P(RunSinkTest, ReportedRunWithoutPicture)
{
    qdtest::RowRecorder report;
    qddash::RunSink sink(report, nullptr, qddash::RunSink::Run::Reported);
    sendRows(sink);
    EXPECT_EQ(report.rows.size(), 3U);
}

TEST_P(RunSinkTest, PictureOnlyRunReportsItsErrorsAlone)
{
    qdtest::RowRecorder report;
    qdtest::RowRecorder picture;
    qddash::RunSink sink(report, &picture, qddash::RunSink::Run::ForPictureOnly);
    sendRows(sink);
    EXPECT_EQ(report.rows, (Rows {"qdcomp.LayerBreadth raised boom for 0 "}));
    EXPECT_EQ(picture.rows, (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 "}));
}

} // namespace
