// RunSink: where a run's rows go, for a reported run and for one made for
// the picture alone.

#include "dashboard/session/RunSink.hpp"

#include "tests/dashboard/run/RowRecorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// One result of a hierarchy metric, one of another metric, one error.
void sendRows(qddash::ReportSink& sink)
{
    sink.addResult("qdcomp.LayerDepth", std::uint64_t {2}, {1, 0}, {0});
    sink.addResult("qdcomp.TELVAReLOC", std::uint64_t {7}, {}, {3});
    sink.addError("qdcomp.LayerBreadth", {0}, "boom");
}

TEST(RunSink, ReportedRunGivesEveryRowToTheReportAndHierarchyResultsToThePicture)
{
    qdtest::RowRecorder report;
    qdtest::RowRecorder picture;
    qddash::RunSink sink(report, &picture, qddash::RunSink::Run::reported);
    sendRows(sink);
    EXPECT_EQ(report.rows,
              (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 ", "qdcomp.TELVAReLOC = 7 on for 3 ",
                     "qdcomp.LayerBreadth raised boom for 0 "}));
    EXPECT_EQ(picture.rows, (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 "}));
}

TEST(RunSink, ReportedRunWithoutPicture)
{
    qdtest::RowRecorder report;
    qddash::RunSink sink(report, nullptr, qddash::RunSink::Run::reported);
    sendRows(sink);
    EXPECT_EQ(report.rows.size(), 3U);
}

TEST(RunSink, PictureOnlyRunReportsItsErrorsAlone)
{
    qdtest::RowRecorder report;
    qdtest::RowRecorder picture;
    qddash::RunSink sink(report, &picture, qddash::RunSink::Run::forPictureOnly);
    sendRows(sink);
    EXPECT_EQ(report.rows, (Rows {"qdcomp.LayerBreadth raised boom for 0 "}));
    EXPECT_EQ(picture.rows, (Rows {"qdcomp.LayerDepth = 2 on 1 0 for 0 "}));
}

} // namespace
