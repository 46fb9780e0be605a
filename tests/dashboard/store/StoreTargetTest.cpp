// Choosing the engine from --store's text, and keeping a URI's password out
// of every text shown.

#include "dashboard/store/StoreTarget.hpp"

#include <gtest/gtest.h>

using qddash::isPostgresUri;
using qddash::maskedTarget;
using qddash::scrubbedMessage;

namespace {

TEST(StoreTarget, ChoosesTheEngineAndMasksPasswords)
{
    struct Case {
        const char* target;
        bool postgres;
        const char* shown;
    };
    const Case cases[] = {
        {"runs.db", false, "runs.db"},
        {"/var/lib/qd/postgresql://x", false, "/var/lib/qd/postgresql://x"}, // a path, scheme in the middle
        {"postgresql://ci@db.example/qd", true, "postgresql://ci@db.example/qd"}, // no password
        {"postgresql://ci:hunter2@db.example:5432/qd", true, "postgresql://ci:***@db.example:5432/qd"},
        {"POSTGRES://ci:a@b/c@db/qd", true, "POSTGRES://ci:***@db/qd"}, // '@' and '/' in it
        {"postgresql:///qd?host=/run/pg&password=hunter2&sslmode=require", true,
         "postgresql:///qd?host=/run/pg&password=***&sslmode=require"},
        {"postgresql://ci:x@h/qd?password=y", true, "postgresql://ci:***@h/qd?password=***"},
        {"postgresql://ci:@h/qd", true, "postgresql://ci:***@h/qd"}, // empty password
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPostgresUri(c.target), c.postgres) << c.target;
        EXPECT_EQ(maskedTarget(c.target), c.shown) << c.target;
    }
}

TEST(StoreTarget, ScrubsThePasswordFromMessages)
{
    const std::string uri = "postgresql://ci:p%40ss@h/qd";
    EXPECT_EQ(scrubbedMessage("bad token \"p%40ss\" and p@ss", uri), "bad token \"***\" and ***");
    EXPECT_EQ(scrubbedMessage("nothing secret", "runs.db"), "nothing secret");
}

TEST(StoreTarget, MasksEveryUriInAText)
{
    EXPECT_EQ(qddash::maskedUris("not expected: postgresql://ci:pw@h/qd and \"Postgres://u:x@h/d\"\n"),
              "not expected: postgresql://ci:***@h/qd and \"Postgres://u:***@h/d\"\n");
    EXPECT_EQ(qddash::maskedUris("no URI here"), "no URI here");
}

} // namespace
