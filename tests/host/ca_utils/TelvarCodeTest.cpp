// The code the artifact database holds for a function or method artifact.
#include "host/ca_utils/TelvarCode.hpp"

#include "host/alm/Database.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using metric::ca_utils::getTELVARCode;

// Checks that code stored with setCode comes back unchanged, and that an artifact whose code is
// empty is told apart from one that was never given code.
TEST(TelvarCode, ReturnsTheHeldCodeIncludingEmptyCode)
{
    alm::Database db;
    const alm::Artifact f = db.addArtifact("m_func", u"lib/scale.tv");
    db.setCode(f, u"function y = scale(x)\nend");
    EXPECT_EQ(getTELVARCode(f), u"function y = scale(x)\nend");
    db.setCode(f, u"");
    EXPECT_EQ(getTELVARCode(f), u"");
}

TEST(TelvarCode, MissingCodeAndEmptyArtifactAreErrors)
{
    alm::Database db;
    const alm::Artifact m = db.addArtifact("m_method", u"pkg/C.m");
    try {
        getTELVARCode(m);
        // FAIL records the failure and returns without throwing, so the handler below sees just
        // the errors of getTELVARCode. Its text must name both path and type.
        FAIL() << "no error for an artifact without code";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "getTELVARCode: the artifact database holds no TELVAR code for artifact "
                     "\"pkg/C.m\" of type \"m_method\"");
    }
    EXPECT_THROW(getTELVARCode(alm::Artifact()), std::invalid_argument);
}

} // namespace
