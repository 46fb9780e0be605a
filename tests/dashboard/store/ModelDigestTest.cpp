// The model's SHA-256 as a run records it.

#include "dashboard/store/ModelDigest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(ModelDigest, KnownDigestsOfTheBytesViewed)
{
    EXPECT_EQ(qddash::sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(qddash::sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The view's bytes only, a NUL among them, nothing of what follows.
    const std::string buffer = std::string("abc") + '\0' + "abc";
    EXPECT_EQ(qddash::sha256Of(std::string_view(buffer.data(), 3)), qddash::sha256Of("abc"));
    EXPECT_NE(qddash::sha256Of(buffer), qddash::sha256Of("abc"));
}

} // namespace
