// MetricSelection: which metrics a run makes, in which order, and which of
// them feed only the picture.

#include "dashboard/session/MetricSelection.hpp"
#include "dashboard/status/DashboardError.hpp"

#include "dashboard/session/RunSettings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> published
    = {"qdcomp.TELVARDecisions", "qdcomp.LayerDepth", "qdcomp.LayerBreadth", "qdcomp.TELVAReLOC"};

struct SelectionCase {
    const char* why;
    std::vector<std::string> asked;
    // Whether a picture is drawn, which can add hierarchy metrics that were not asked for.
    bool drawsPicture;
    // Each run as "ID" or "ID (picture)", and whether runs are named.
    std::vector<std::string> runs;
    // True in the cases that ask for ids, false where the published list is taken whole. It speaks
    // for the reported runs only; a run added for the picture is never expected to be named.
    bool named;
};

// GoogleTest prints a test parameter through this operator, so a failure shows the case's
// description instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SelectionCase& c)
{
    return out << c.why;
}

class MetricSelectionCases : public testing::TestWithParam<SelectionCase> { };

TEST_P(MetricSelectionCases, RunsInOrder)
{
    const SelectionCase& c = GetParam();
    const qddash::MetricSelection selection(c.asked, published, c.drawsPicture);
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        runs.push_back(selection.getID(i) + (selection.isPictureOnly(i) ? " (picture)" : ""));
        EXPECT_EQ(selection.isNamed(i), c.named && !selection.isPictureOnly(i)) << i;
        // This lookup goes by id, the others by index. They can be held against each other because
        // an id occurs once in a selection, even if it was asked for twice.
        EXPECT_EQ(selection.reports(selection.getID(i)), !selection.isPictureOnly(i)) << i;
    }
    EXPECT_EQ(runs, c.runs);
}

// The first case draws a picture too, yet adds nothing, because the published list already holds
// both hierarchy metrics. In the third, LayerBreadth was asked for and stays a reported run, so
// only LayerDepth is added, behind the metrics asked for.
INSTANTIATE_TEST_SUITE_P(
    MetricSelection, MetricSelectionCases,
    testing::Values(SelectionCase {"none asked: all published, none for the picture alone", {}, true, published, false},
                    SelectionCase {"asked in their order, a repeat run once",
                                   {"qdcomp.TELVAReLOC", "qdcomp.LayerDepth", "qdcomp.TELVAReLOC"},
                                   false,
                                   {"qdcomp.TELVAReLOC", "qdcomp.LayerDepth"},
                                   true},
                    SelectionCase {"a picture adds the hierarchy metrics not asked for, after the rest",
                                   {"qdcomp.LayerBreadth", "qdcomp.TELVAReLOC"},
                                   true,
                                   {"qdcomp.LayerBreadth", "qdcomp.TELVAReLOC", "qdcomp.LayerDepth (picture)"},
                                   true},
                    SelectionCase {"no picture, no hierarchy metric added",
                                   {"qdcomp.TELVARDecisions"},
                                   false,
                                   {"qdcomp.TELVARDecisions"},
                                   true}));

TEST(MetricSelection, RefusesAnUnpublishedMetricSuggestingTheNearestOrListingAll)
{
    const struct {
        const char* id;
        const char* message;
    } cases[] = {
        // a slip of case
        {"qdcomp.layerdepth",
         "unknown metric \"qdcomp.layerdepth\" (did you mean \"qdcomp.LayerDepth\"?); qd-dashboard list prints the "
         "bundle's metrics"},
        // near none of them
        {"qdcomp.Nope",
         "unknown metric \"qdcomp.Nope\"; the bundle's metrics are qdcomp.TELVARDecisions, qdcomp.LayerDepth, "
         "qdcomp.LayerBreadth and qdcomp.TELVAReLOC"},
    };
    // A published id comes before the refused one, so checking the first id alone would not be
    // enough to pass. ADD_FAILURE, unlike FAIL, does not return, so the second case still runs
    // when the first one fails.
    for (const auto& c : cases) {
        try {
            const qddash::MetricSelection refused({"qdcomp.LayerDepth", c.id}, published, false);
            ADD_FAILURE() << c.id << ": no error";
        } catch (const qddash::DashboardError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(MetricSelection, PictureOnlyMetricsAreNotReported)
{
    // Neither hierarchy metric was asked for, so the picture brings in both. They are part of the
    // selection, but a lookup by id has to tell them from the metric that was asked for.
    const qddash::MetricSelection selection({"qdcomp.TELVAReLOC"}, published, true);
    EXPECT_FALSE(selection.reports("qdcomp.LayerDepth"));
    EXPECT_FALSE(selection.reports("qdcomp.LayerBreadth"));
    EXPECT_TRUE(selection.reports("qdcomp.TELVAReLOC"));
}

} // namespace
