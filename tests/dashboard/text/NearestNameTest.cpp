// The edit distance behind "did you mean" and the choice of the name offered.
#include "dashboard/text/NearestName.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct DistanceCase {
    const char* a;
    const char* b;
    std::size_t distance;
};

std::ostream& operator<<(std::ostream& out, const DistanceCase& c)
{
    return out << '"' << c.a << "\" -> \"" << c.b << '"';
}

class EditDistance : public testing::TestWithParam<DistanceCase> { };

TEST_P(EditDistance, CountsTheEdits)
{
    EXPECT_EQ(qddash::editDistance(GetParam().a, GetParam().b), GetParam().distance);
    EXPECT_EQ(qddash::editDistance(GetParam().b, GetParam().a), GetParam().distance);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditDistance,
                         testing::Values(DistanceCase {"", "", 0}, DistanceCase {"", "abc", 3}, // all inserted
                                         DistanceCase {"same", "same", 0}, //
                                         DistanceCase {"destinaton", "destination", 1}, // one dropped
                                         DistanceCase {"qd_model_refrence", "qd_model_reference", 1}, //
                                         DistanceCase {"m_fnuc", "m_func", 1}, // neighbours swapped
                                         DistanceCase {"kitten", "sitting", 3}, //
                                         DistanceCase {"abc", "xyz", 3})); // all replaced

TEST(NearestName, OffersOnlyASlipAndNothingForAKnownName)
{
    const std::vector<std::string> keys {"id", "type", "parent", "destination", "source"};
    EXPECT_EQ(qddash::nearestName("destinaton", keys), "destination");
    EXPECT_EQ(qddash::nearestName("prent", keys), "parent");
    EXPECT_EQ(qddash::nearestName("colour", keys), std::nullopt); // too far from every key
    EXPECT_EQ(qddash::nearestName("parent", keys), std::nullopt); // known: nothing to suggest
    EXPECT_EQ(qddash::nearestName("ix", keys), "id"); // short words allow one edit
    EXPECT_EQ(qddash::nearestName("anything", {}), std::nullopt);
}

} // namespace
