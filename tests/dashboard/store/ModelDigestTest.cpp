// The model's SHA-256 as a run records it.

#include "dashboard/store/ModelDigest.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

TEST(ModelDigest, KnownDigestsOfTextAndFile)
{
    EXPECT_EQ(qddash::sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(qddash::sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Longer than one read block, so the blocks are joined.
    const std::string text(200000, 'q');
    const std::string path = ::testing::TempDir() + "qd-digest-test.bin";
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(qddash::sha256OfFile(path), qddash::sha256Of(text));
    std::remove(path.c_str());
    EXPECT_THROW(qddash::sha256OfFile(path), qddash::DashboardError);
}

} // namespace
