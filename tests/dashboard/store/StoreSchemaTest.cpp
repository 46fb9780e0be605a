// The schemas a store may have: the last one known is the one the engines
// write.

#include "dashboard/store/StoreSchema.hpp"
#include "dashboard/store/RunStore.hpp"

#include <gtest/gtest.h>

namespace {

TEST(StoreSchema, LastKnownIsTheOneWritten)
{
    const auto& known = qddash::knownSchemas();
    ASSERT_FALSE(known.empty());
    EXPECT_EQ(known.back().version, qddash::RunStore::schemaVersion);
    for (std::size_t i = 1; i < known.size(); ++i) {
        EXPECT_LT(known[i - 1].version, known[i].version);
    }
}

} // namespace
