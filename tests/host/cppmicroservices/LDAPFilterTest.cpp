// LDAP filters: parsing, their normal form, and matching properties of
// each kind the framework carries.

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/LDAPFilter.h>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cppmicroservices::Any;
using cppmicroservices::AnyMap;
using cppmicroservices::LDAPFilter;

// One entry for each kind of value the cases match against: a list, strings, a long, an int, a
// bool and a double. The expected results below rest on these exact values and on the case of the
// keys.
const AnyMap properties {
    {"objectclass",
     std::vector<Any> {std::string("metric::IAlgorithmFactory"), std::string("org.cppmicroservices.factory")}},
    {"MetricAlgorithmFactoryService.ID", std::string("QDFactory")},
    {"service.id", 7L},
    {"service.ranking", 2},
    {"enabled", true},
    {"weight", 1.5},
    {"label", std::string("Layer Depth")},
};

// `filter` is parsed by the test, `matches` is the expected result, and `why` appears only in test
// output.
struct MatchCase {
    const char* filter;
    bool matches;
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MatchCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const MatchCase& row, std::ostream* os)
{
    *os << row.filter << " (" << row.why << ")";
}

class LDAPFilterMatch : public ::testing::TestWithParam<MatchCase> { };

TEST_P(LDAPFilterMatch, AgainstServiceProperties)
{
    // Each row parses its own filter. Text that does not parse throws and fails the row, so an
    // expected `false` always means a valid filter that did not match.
    EXPECT_EQ(LDAPFilter(GetParam().filter).Match(properties), GetParam().matches);
}

// Some rows depend on which list element fits: "*cppmicro*factory" needs
// "org.cppmicroservices.factory", because the other element ends in a capital "Factory", which
// "*Factory" needs in turn. "L*x*" fails on "Layer Depth" because no "x" follows the "L".
// Comparing a number with "two" yields false, not an exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, LDAPFilterMatch,
    ::testing::Values(MatchCase {"(MetricAlgorithmFactoryService.ID=QDFactory)", true, "text equal"},
                      MatchCase {"(metricalgorithmfactoryservice.id=QDFactory)", true, "keys ignore case"},
                      MatchCase {"(MetricAlgorithmFactoryService.ID=qdfactory)", false, "values keep case"},
                      MatchCase {"(label~=layerdepth)", true, "approximate ignores case and blanks"},
                      MatchCase {"(objectclass=metric::IAlgorithmFactory)", true, "one element of a list"},
                      MatchCase {"(objectclass=metric::*)", true, "wildcard at the end"},
                      MatchCase {"(objectclass=*cppmicro*factory)", true, "wildcards inside"},
                      MatchCase {"(objectclass=*Factory)", true, "wildcard at the start"},
                      MatchCase {"(label=L*D*h)", true, "several wildcards"},
                      MatchCase {"(label=L*x*)", false, "a part not found"},
                      MatchCase {"(service.id=7)", true, "long integer"},
                      MatchCase {"(service.id= 7 )", true, "blanks around a number"},
                      MatchCase {"(service.ranking>=2)", true, "int at the bound"},
                      MatchCase {"(service.ranking<=1)", false, "int above"},
                      MatchCase {"(service.ranking=two)", false, "not a number"},
                      MatchCase {"(weight>=1.25)", true, "double"},
                      MatchCase {"(enabled=TRUE)", true, "boolean ignores case"},
                      MatchCase {"(absent=*)", false, "presence of a missing key"},
                      MatchCase {"(label=*)", true, "presence"}, MatchCase {"(!(absent=*))", true, "not"},
                      MatchCase {"(&(service.ranking>=1)(enabled=true)(label=Layer*))", true, "and"},
                      MatchCase {"(&(service.ranking>=1)(enabled=false))", false, "and with one false"},
                      MatchCase {"(|(absent=1)(service.id=7))", true, "or"},
                      MatchCase {" ( & (label=Layer Depth) ( service.id=7 ) ) ", true, "blanks between items"}));

// Match would accept "(Label=...)" for the key "label"; MatchCase tells the two apart.
TEST(LDAPFilter, KeysKeepTheirCaseInMatchCase)
{
    EXPECT_FALSE(LDAPFilter("(Label=Layer Depth)").MatchCase(properties));
    EXPECT_TRUE(LDAPFilter("(label=Layer Depth)").MatchCase(properties));
}

TEST(LDAPFilter, EscapedCharactersAreTakenLiterally)
{
    const AnyMap odd {{"name", std::string("a*(b)\\")}};
    EXPECT_TRUE(LDAPFilter(R"((name=a\*\(b\)\\))").Match(odd));
    // An unescaped star would match here, as the value starts with "a". Escaped, it stands for the
    // two-character text "a*", which is not the whole value.
    EXPECT_FALSE(LDAPFilter(R"((name=a\*))").Match(odd));
    // ToString puts the escapes back, so its result can be parsed again to the same filter.
    EXPECT_EQ(LDAPFilter(R"((name=a\*\(b\)\\))").ToString(), R"((name=a\*\(b\)\\))");
}

TEST(LDAPFilter, NormalFormAndEquality)
{
    const LDAPFilter filter(" (& (a=1) (| (b=x*y) (!(c=*)) ) (d>=2) (e~=f) (g<=3)) ");
    // Blanks between items disappear, while the operands keep the order in which they were
    // written.
    EXPECT_EQ(filter.ToString(), "(&(a=1)(|(b=x*y)(!(c=*)))(d>=2)(e~=f)(g<=3))");
    EXPECT_EQ(filter, LDAPFilter("(&(a=1)(|(b=x*y)(!(c=*)))(d>=2)(e~=f)(g<=3))"));
    // A default-constructed filter converts to false, although it matches in the next check.
    EXPECT_FALSE(LDAPFilter());
    EXPECT_TRUE(LDAPFilter().Match(properties)); // an empty filter matches everything
}

TEST(LDAPFilter, RefusesTextThatIsNotAFilterSayingWhere)
{
    struct Bad {
        const char* text;
        const char* message;
    };
    // Each message is a fragment to be found in the exception text. The last text ends in a single
    // backslash with nothing after it to escape.
    const Bad cases[] = {
        {"", "'(' expected at offset 0"},
        {"a=b", "'(' expected"},
        {"(a=b", "')' expected"},
        {"(=b)", "an attribute name is missing"},
        {"(ab)", "an operator"},
        {"(a>b)", "an operator"},
        {"(&)", "'&' needs at least one filter"},
        {"(a=b))", "text after the end of the filter"},
        {"(a=(b)", "'(' in a value must be written"},
        {"(a=b\\", "ends inside an escape"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            LDAPFilter filter(c.text);
            // Reached when the constructor accepted the text. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "parsed as " << filter;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // The message must also quote the refused text unchanged; for the empty text that
            // means a bare pair of quotes.
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + c.text + "\""), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
