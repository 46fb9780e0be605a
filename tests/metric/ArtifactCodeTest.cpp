// Code retrieval for an artifact: which types the code-analysis utilities read, the text
// sent to the interpreter for every other type, and what happens without a parent.
#include "metric/ArtifactCode.hpp"

#include "ScriptInterpreter.hpp"
#include "host/alm/Database.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using metric::getArtifactCode;
using Arguments = std::vector<std::u16string>;

// Checks which of two sources getArtifactCode() uses and what it sends. Tests fill an
// alm::Database with an artifact and, where one is needed, a parent file; ScriptInterpreter
// answers through the function given to it and records the arguments it receives. Two exact type
// names get the code held in the database, while other types send the parent's stem, a colon and
// the address to the interpreter. echo() repeats the argument in its answer, so the returned code
// also shows what was sent.
std::u16string echo(const std::u16string& argument)
{
    return u"script of " + argument;
}

// A type name and the source expected for it: true for the held code, false for the interpreter.
struct TypeCase {
    const char* type;
    bool readByCodeAnalysis;
};

// The quotes make a leading or trailing space visible in the test's output, where "m_func " would
// otherwise look like "m_func".
std::ostream& operator<<(std::ostream& os, const TypeCase& c)
{
    return os << '"' << c.type << '"';
}

class ArtifactCodeType : public testing::TestWithParam<TypeCase> { };

TEST_P(ArtifactCodeType, OnlyTheExactTypesAreReadByCodeAnalysis)
{
    qdtest::ScriptInterpreter interpreter(echo);
    alm::Database db;
    const alm::Artifact file = db.addArtifact("qd_file", u"models/plant.qdm");
    const alm::Artifact artifact = db.addArtifact(GetParam().type, u"M/Chart");
    db.setParent(artifact, file);
    // Code is held and a parent is set for each row, so both sources could answer and the result
    // tells which one was used.
    db.setCode(artifact, u"held code");

    if (GetParam().readByCodeAnalysis) {
        EXPECT_EQ(getArtifactCode(artifact), u"held code");
        EXPECT_EQ(interpreter.arguments(), Arguments {});
    } else {
        EXPECT_EQ(getArtifactCode(artifact), u"script of plant:M/Chart");
        EXPECT_EQ(interpreter.arguments(), Arguments {u"plant:M/Chart"});
    }
}

// The rows marked false include other letter case, longer and shorter words, a space at either end
// and an empty name. A comparison that ignores case, trims or looks at a prefix would fail at
// least one of them.
INSTANTIATE_TEST_SUITE_P(ArtifactCode, ArtifactCodeType,
                         testing::Values(TypeCase {"m_func", true}, TypeCase {"m_method", true},
                                         TypeCase {"M_FUNC", false}, TypeCase {"m_Method", false},
                                         TypeCase {"m_functions", false}, TypeCase {"m_metho", false},
                                         TypeCase {"m_func ", false}, TypeCase {" m_method", false},
                                         TypeCase {"", false}, TypeCase {"pv_chart", false}));

TEST(ArtifactCode, CodeAnalysisPathNeverQueriesTheParent)
{
    // No parent is set: reading one would fail.
    alm::Database db;
    const alm::Artifact f = db.addArtifact("m_func", u"lib/scale.tv");
    // Empty code that has been set is a valid answer and is returned as it is.
    db.setCode(f, u"");
    EXPECT_EQ(getArtifactCode(f), u"");
}

// The two addresses that go in and the one argument that must reach the interpreter; why serves as
// the row's label.
struct ArgumentCase {
    const char* why;
    std::u16string parentAddress;
    std::u16string address;
    std::u16string argument;
};

std::ostream& operator<<(std::ostream& os, const ArgumentCase& c)
{
    return os << c.why;
}

class ArtifactCodeArgument : public testing::TestWithParam<ArgumentCase> { };

// Checks the argument twice, in the echoed result and in the interpreter's record, which also
// proves that there was a single call.
TEST_P(ArtifactCodeArgument, IsTheParentStemAColonAndTheAddress)
{
    qdtest::ScriptInterpreter interpreter(echo);
    alm::Database db;
    const alm::Artifact file = db.addArtifact("qd_file", GetParam().parentAddress);
    const alm::Artifact chart = db.addArtifact("pv_chart", GetParam().address);
    db.setParent(chart, file);

    EXPECT_EQ(getArtifactCode(chart), u"script of " + GetParam().argument);
    EXPECT_EQ(interpreter.arguments(), Arguments {GetParam().argument});
}

// In the first row "/home/u/models/plant.qdm" loses its directories and extension, and "plant" +
// ":" + "M/Chart" is sent. The colon stays when a side is empty, down to ":" alone. In the last
// row the blanks, the second colon and the quotes of the address arrive untouched.
INSTANTIATE_TEST_SUITE_P(ArtifactCode, ArtifactCodeArgument,
                         testing::Values(ArgumentCase {"directories and an extension", u"/home/u/models/plant.qdm",
                                                       u"M/Chart", u"plant:M/Chart"},
                                         ArgumentCase {"the native form is taken before the stem",
                                                       u"models//plant.qdm/.", u"M/C", u"plant:M/C"},
                                         ArgumentCase {"empty parent address", u"", u"M/Chart", u":M/Chart"},
                                         ArgumentCase {"empty artifact address", u"plant.qdm", u"", u"plant:"},
                                         ArgumentCase {"both empty", u"", u"", u":"},
                                         ArgumentCase {"the address is not trimmed or escaped", u"p.qdm",
                                                       u" a:b \"c\" ", u"p: a:b \"c\" "}));

TEST(ArtifactCode, EmptyScriptIsPassedOn)
{
    qdtest::ScriptInterpreter interpreter([](const std::u16string&) { return std::u16string(); });
    alm::Database db;
    const alm::Artifact chart = db.addArtifact("pv_chart", u"M/Chart");
    const alm::Artifact file = db.addArtifact("qd_file", u"plant.qdm");
    db.setParent(chart, file);
    EXPECT_EQ(getArtifactCode(chart), u"");
    // One recorded call: an empty answer is neither retried nor taken for a failure.
    EXPECT_EQ(interpreter.arguments().size(), 1U);
}

// Without a parent there is no stem to put before the colon. The error has to name the artifact's
// address and type, and the empty record at the end shows that it came before any call.
TEST(ArtifactCode, NoParentIsAnErrorAndTheInterpreterIsNotCalled)
{
    qdtest::ScriptInterpreter interpreter(echo);
    alm::Database db;
    const alm::Artifact chart = db.addArtifact("pv_chart", u"M/Chart");
    try {
        getArtifactCode(chart);
        FAIL() << "no error for an artifact without a parent";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "getArtifactCode: artifact \"M/Chart\" of type \"pv_chart\" has no parent artifact, "
                     "so the file that holds its code is unknown");
    }
    EXPECT_EQ(interpreter.arguments(), Arguments {});
}

TEST(ArtifactCode, InterpreterErrorPassesUnchanged)
{
    // The return type is spelled out because a body that only throws would be deduced to return
    // void.
    qdtest::ScriptInterpreter interpreter([](const std::u16string&) -> std::u16string {
        throw cmddistributor::RuntimeException(tlutil::cmddistributor::Failed, "no chart M/Chart", "pv:NoChart",
                                               "metric.internal.getPVScript", {}, {}, false,
                                               {std::u16string(u"M/Chart")});
    });
    alm::Database db;
    const alm::Artifact chart = db.addArtifact("pv_chart", u"M/Chart");
    const alm::Artifact file = db.addArtifact("qd_file", u"plant.qdm");
    db.setParent(chart, file);
    try {
        getArtifactCode(chart);
        FAIL() << "no error";
    } catch (const cmddistributor::RuntimeException& e) {
        EXPECT_STREQ(e.what(), "no chart M/Chart");
        EXPECT_EQ(e.GetID(), "pv:NoChart");
        EXPECT_EQ(e.GetFuncName(), "metric.internal.getPVScript");
    }
}

TEST(ArtifactCode, HostErrorsPassUnchanged)
{
    alm::Database db;
    const alm::Artifact f = db.addArtifact("m_func", u"lib/scale.tv");
    // No setCode() call was made for this artifact. That differs from code set to an empty text,
    // which is returned without an error.
    EXPECT_THROW(getArtifactCode(f), std::runtime_error) << "no code held for a function";
    EXPECT_THROW(getArtifactCode(alm::Artifact()), std::logic_error) << "an empty artifact";
}

} // namespace
