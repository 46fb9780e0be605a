// SarifLocator's URIs: a path relative to its base, escaped, or none where
// the path would leave the base or name a place of its own.
#include "dashboard/review/SarifLocator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using qddash::SarifLocator;

TEST(SarifLocator, RelativeUriStaysInsideItsBase)
{
    const struct {
        const char* path;
        std::optional<std::string> uri;
    } cases[] = {
        {"models/pump.qdm", "models/pump.qdm"},
        {"./models//pump.qdm", "models/pump.qdm"}, // no empty or "." segments
        {"models\\pump.qdm", "models/pump.qdm"}, // a backslash separates
        {"a b/%/é", "a%20b/%25/%C3%A9"}, // escaped byte by byte
        {"...", "..."}, // a name, not a step up
        {"a:b", std::nullopt}, // a scheme
        {"file:///etc/passwd", std::nullopt},
        {"C:\\x", std::nullopt},
        {"/etc/passwd", std::nullopt}, // absolute
        {"\\\\host\\share", std::nullopt},
        {"models/../../etc", std::nullopt}, // a step up
        {"a\\..\\b", std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt}, // nothing left
        {"b/a:c", "b/a%3Ac"}, // a colon past the first segment is no scheme
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SarifLocator::relativeUri(c.path), c.uri) << c.path;
    }
}

} // namespace
