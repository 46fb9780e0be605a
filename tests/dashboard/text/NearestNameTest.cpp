// The bounded edit distance behind "did you mean" and the choice of the name
// offered.
#include "dashboard/text/NearestName.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using qddash::NearestName;

struct DistanceCase {
    const char* a;
    const char* b;
    std::size_t bound;
    // bound + 1 where the distance is beyond it.
    std::size_t distance;
};

std::ostream& operator<<(std::ostream& out, const DistanceCase& c)
{
    return out << '"' << c.a << "\" -> \"" << c.b << "\" within " << c.bound;
}

class DistanceWithin : public testing::TestWithParam<DistanceCase> { };

TEST_P(DistanceWithin, CountsTheEditsUpToTheBound)
{
    const DistanceCase& c = GetParam();
    EXPECT_EQ(NearestName::distanceWithin(c.a, c.b, c.bound), c.distance);
    EXPECT_EQ(NearestName::distanceWithin(c.b, c.a, c.bound), c.distance);
}

INSTANTIATE_TEST_SUITE_P(Cases, DistanceWithin,
                         testing::Values(DistanceCase {"", "", 5, 0}, DistanceCase {"", "abc", 5, 3}, // all inserted
                                         DistanceCase {"same", "same", 1, 0}, //
                                         DistanceCase {"destinaton", "destination", 3, 1}, // one dropped
                                         DistanceCase {"m_fnuc", "m_func", 2, 1}, // neighbours swapped
                                         DistanceCase {"kitten", "sitting", 5, 3}, //
                                         DistanceCase {"kitten", "sitting", 2, 3}, // beyond the bound
                                         DistanceCase {"abcdefghij", "jihgfedcba", 3, 4}, // stops early, far apart
                                         DistanceCase {"abc", "xyz", 3, 3})); // all replaced

TEST(NearestName, OffersOnlyASlipAndNothingForAKnownName)
{
    const std::vector<std::string> keys {"id", "type", "parent", "destination", "source"};
    EXPECT_EQ(qddash::nearestName("destinaton", keys), "destination");
    EXPECT_EQ(qddash::nearestName("prent", keys), "parent");
    EXPECT_EQ(qddash::nearestName("colour", keys), std::nullopt); // too far from every key
    EXPECT_EQ(qddash::nearestName("parent", keys), std::nullopt); // known: nothing to suggest
    EXPECT_EQ(qddash::nearestName("ix", keys), "id"); // short words allow one edit
    EXPECT_EQ(qddash::nearestName("anything", {}), std::nullopt);
    EXPECT_EQ(qddash::nearestName("ab", {"xb", "ax"}), "xb"); // the first of equally near
    EXPECT_EQ(qddash::nearestName("abcd", {"abxd", "abcdx"}), "abxd"); // a later one no nearer
}

TEST(NearestName, ComparesOnlyWordsOfAMessagesLength)
{
    const std::string longest(NearestName::maxCompared, 'a');
    const std::string slip = longest.substr(1) + "b";
    EXPECT_EQ(qddash::nearestName(longest, {slip}), slip);
    // One byte more, and nothing is compared: not even a name one edit away.
    EXPECT_EQ(qddash::nearestName(longest + "a", {longest}), std::nullopt);
    // A name far longer than the word is passed over by its length alone.
    EXPECT_EQ(qddash::nearestName("abc", {std::string(1U << 20U, 'a') + "abc", "abd"}), "abd");
}

} // namespace
