// The id index finds each of the first ids at its position, and nothing for
// an id outside them, however the ids' hashes fall.

#include "dashboard/model/IdIndex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(IdIndex, FindsEachIdOfItsPartAndNoOther)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) {
        ids.push_back("n" + std::to_string(i));
    }
    ids.emplace_back("");
    ids.emplace_back("beyond");
    const std::size_t count = ids.size() - 1;
    const qddash::IdIndex index(ids, count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(index.find(ids[i]), i) << ids[i];
    }
    for (const std::string missing : {"beyond", "n5000", "n", "N1"}) {
        EXPECT_EQ(index.find(missing), std::nullopt) << missing;
    }
    EXPECT_EQ(qddash::IdIndex().find("n1"), std::nullopt);
    EXPECT_EQ(qddash::IdIndex(ids, 0).find("n1"), std::nullopt);
}

} // namespace
