// Choosing the engine from --store's text, and keeping a URI's secrets out
// of every text shown: masked by what libpq reads, not by how it is spelt.

#include "dashboard/store/StoreTarget.hpp"

#include <gtest/gtest.h>

using qddash::isPostgresUri;
using qddash::maskedTarget;
using qddash::scrubbedMessage;

namespace {

TEST(StoreTarget, ChoosesTheEngineAndMasksSecrets)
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
        // The key percent-encoded, which libpq decodes.
        {"postgresql:///db?host=/sock&user=u&pass%77ord=Secret", true,
         "postgresql:///db?host=/sock&user=u&pass%77ord=***"},
        {"postgresql:///db?%70%61%73%73%77%6F%72%64=Secret", true, "postgresql:///db?%70%61%73%73%77%6F%72%64=***"},
        // Every repetition, whichever libpq takes.
        {"postgresql:///db?password=one&host=/s&password=two", true,
         "postgresql:///db?password=***&host=/s&password=***"},
        // Every option libpq hides, not only the password.
        {"postgresql:///db?sslpassword=Secret&sslmode=require", true,
         "postgresql:///db?sslpassword=***&sslmode=require"},
        // Keys libpq refuses: the whole query and user part hidden.
        {"postgresql://u:p@h/db?PASSWORD=Secret&sslmode=require", true, "postgresql://***@h/db?***"},
        {"postgresql:///db?Password=Secret", true, "postgresql:///db?***"},
        {"postgresql:///db?password=Sec%zzret", true, "postgresql:///db?***"}, // a malformed escape
        {"postgresql:///db?password=%00Secret", true, "postgresql:///db?***"},
        // The user part as libpq ends it, at its first '@' before any '/'.
        {"postgresql://qd2:S3cr3t-pw?x@h/db", true, "postgresql://qd2:***@h/db"}, // a raw '?'
        {"postgresql://u:S3cr3t?a=b@h/db?sslmode=require", true, "postgresql://u:***@h/db?sslmode=require"},
        {"postgresql://u:p@ss@h/db", true, "postgresql://u:***@h/db"}, // a raw '@', libpq's host "ss@h"
        // A user part libpq cannot read, and one it reads as a host and port.
        {"postgresql://qd2:S3cr3t-pw%zz@h/db", true, "postgresql://***@h/db"},
        {"postgresql://qd2:S3cr%00et@h/db?sslmode=require", true, "postgresql://***@h/db?***"},
        {"postgresql://u:S3cr/et?x=1@h/db", true, "postgresql://***@h/db"},
        {"postgresql://h:5432/db?user=me@corp", true, "postgresql://h:5432/db?user=me@corp"}, // no secret
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPostgresUri(c.target), c.postgres) << c.target;
        EXPECT_EQ(maskedTarget(c.target), c.shown) << c.target;
    }
}

TEST(StoreTarget, ScrubsTheSecretsFromMessages)
{
    const std::string uri = "postgresql://ci:p%40ss@h/qd";
    EXPECT_EQ(scrubbedMessage("bad token \"p%40ss\" and p@ss", uri), "bad token \"***\" and ***");
    EXPECT_EQ(scrubbedMessage("nothing secret", "runs.db"), "nothing secret");
    // A complaint quoting the whole text, and one quoting a value of a URI
    // libpq cannot read.
    const std::string unread = "postgresql:///db?PASSWORD=Secret";
    EXPECT_EQ(scrubbedMessage("missing \"=\" after \"" + unread + "\"", unread),
              "missing \"=\" after \"postgresql:///db?***\"");
    EXPECT_EQ(scrubbedMessage("invalid token \"Sec%zz\"", "postgresql:///db?password=Sec%zz"), "invalid token \"***\"");
    EXPECT_EQ(scrubbedMessage("for Secret", "postgresql:///db?pass%77ord=Secret"), "for ***");
    // A part of a password that libpq names on its own, wherever it quotes
    // it, and not inside another word.
    EXPECT_EQ(scrubbedMessage("could not translate host name \"ss@h\": Name or service not known",
                              "postgresql://u:p@ss@h/db"),
              "could not translate host name \"***@h\": Name or service not known");
    EXPECT_EQ(scrubbedMessage("invalid integer value S3cr for connection option port", "postgresql://u:S3cr/et@h/db"),
              "invalid integer value *** for connection option port");
}

TEST(StoreTarget, MasksEveryUriInAText)
{
    EXPECT_EQ(qddash::maskedUris("not expected: postgresql://ci:pw@h/qd and \"Postgres://u:x@h/d\"\n"),
              "not expected: postgresql://ci:***@h/qd and \"Postgres://u:***@h/d\"\n");
    EXPECT_EQ(qddash::maskedUris("no URI here"), "no URI here");
}

} // namespace
