// A wrapper runs on the artifacts its function has a recorded answer for;
// asked for by name with none answered, on all of them.
#include "dashboard/run/AnsweredTargets.hpp"

#include "tests/dashboard/run/TwoRootModel.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* why;
    const char* function;
    bool named;
    // By candidate, 1 where it is chosen.
    const char* chosen;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.why;
}

class AnsweredTargets : public testing::TestWithParam<Case> { };

TEST_P(AnsweredTargets, ChoosesTheCandidatesWithAnAnswer)
{
    const qddash::ModelGraph graph = qdtest::twoRootModel();
    // a b c d f, and a node of no artifact
    const std::vector<qddash::NodeIndex> candidates {0, 1, 2, 3, 4, qddash::noNode};
    std::string chosen;
    for (const bool c : qddash::answeredTargets(graph, GetParam().function, candidates, GetParam().named)) {
        chosen += c ? '1' : '0';
    }
    EXPECT_EQ(chosen, GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsweredTargets,
                         testing::Values(Case {"answered ones only", "fn", false, "010100"},
                                         // a name does not widen a function with answers
                                         Case {"named, answered ones only", "fn", true, "010100"},
                                         Case {"no answers, nothing", "other", false, "000000"},
                                         // so that the missing answers are reported
                                         Case {"named without answers, all", "other", true, "111111"}));

} // namespace
