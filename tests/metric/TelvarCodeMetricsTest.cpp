// The two code metrics, decision count and effective lines: the result made first with the
// whole artifact list, 0 for an empty list, only the first artifact measured, errors passed on.
#include "metric/TelvarDecisionCount.hpp"
#include "metric/TelvarELOCCount.hpp"

#include "ScriptInterpreter.hpp"
#include "host/alm/Database.hpp"
#include "host/foundation/i18n/ustring.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using metric::data::Result;
using metric::data::ValueType;

// Four lines, two of them effective, and three decisions.
const std::u16string kCode = u"if a && b ? 1 : 2\n\n# if\nend";

// Traits for the typed tests. A further metric needs the same four members and a place in the
// Metrics list.
struct DecisionCount {
    using Metric = metric::TelvarDecisionCount;
    static constexpr const char* name = "TelvarDecisionCount";
    static constexpr const char16_t* id = u"qdcomp.TELVARDecisions";
    // In kCode these are the if, the && and the ?; the if behind the # does not count.
    static constexpr std::uint64_t countOfCode = 3;
};

struct EffectiveLines {
    using Metric = metric::TelvarELOCCount;
    static constexpr const char* name = "TelvarELOCCount";
    static constexpr const char16_t* id = u"qdcomp.TELVAReLOC";
    // The first and the last line of kCode count; the blank line and the one starting with # do
    // not.
    static constexpr std::uint64_t countOfCode = 2;
};

// GoogleTest builds a new fixture for each test, so the factory's count starts at zero and the
// database is empty.
template <typename T>
class TelvarCodeMetric : public testing::Test {
protected:
    std::shared_ptr<metric::data::InMemoryResultFactory> factory_
        = std::make_shared<metric::data::InMemoryResultFactory>();
    typename T::Metric algorithm_;
    alm::Database db_;
};

using Metrics = testing::Types<DecisionCount, EffectiveLines>;
// Puts the metric's name into the test names, where GoogleTest would otherwise show an index.
struct MetricName {
    template <typename T>
    static std::string GetName(int /*index*/)
    {
        return T::name;
    }
};
TYPED_TEST_SUITE(TelvarCodeMetric, Metrics, MetricName);

TYPED_TEST(TelvarCodeMetric, EmptyListGivesZero)
{
    // An interpreter with countable code is current, so the 0 below cannot come from its absence,
    // and the empty argument list shows that it was not asked.
    qdtest::ScriptInterpreter interpreter([](const std::u16string&) { return kCode; });
    const Result r = this->algorithm_.algorithm(this->factory_, {});
    EXPECT_EQ(r->getAlgorithmID(), TypeParam::id);
    EXPECT_TRUE(r->getArtifacts().empty());
    EXPECT_EQ(r->getValue()->getType(), ValueType::Uint64);
    EXPECT_EQ(metric::data::getValue<std::uint64_t>(r), 0U);
    EXPECT_TRUE(interpreter.arguments().empty());
}

TYPED_TEST(TelvarCodeMetric, OnlyTheFirstOfSeveralArtifactsIsMeasured)
{
    // Both this answer and the second artifact's code differ from kCode, so reading the wrong
    // source would change the count.
    qdtest::ScriptInterpreter interpreter([](const std::u16string&) { return u"if x\nwhile y\nend"; });
    const alm::Artifact first = this->db_.addArtifact("m_method", u"pkg/C.m");
    this->db_.setCode(first, kCode);
    const alm::Artifact second = this->db_.addArtifact("m_func", u"lib/f.tv");
    this->db_.setCode(second, u"if a || b\nfor k\nwhile c\nend");
    // No parent: reading it would fail.
    const alm::Artifact third = this->db_.addArtifact("pv_chart", u"M/Chart");

    const std::vector<alm::Artifact> artifacts {first, second, third};
    const Result r = this->algorithm_.algorithm(this->factory_, artifacts);
    EXPECT_EQ(r->getAlgorithmID(), TypeParam::id);
    // The result carries all three artifacts in their order, although its value comes from the
    // first alone.
    EXPECT_EQ(r->getArtifacts(), artifacts);
    EXPECT_EQ(metric::data::getValue<std::uint64_t>(r), TypeParam::countOfCode);
    EXPECT_TRUE(interpreter.arguments().empty());
}

TYPED_TEST(TelvarCodeMetric, ScriptOfOtherTypesComesFromTheInterpreter)
{
    qdtest::ScriptInterpreter interpreter([](const std::u16string&) { return kCode; });
    const alm::Artifact file = this->db_.addArtifact("qd_file", u"models/plant.qdm");
    const alm::Artifact chart = this->db_.addArtifact("pv_chart", u"M/Chart");
    // The parent is needed: the name of its file becomes part of the argument sent to the
    // interpreter.
    this->db_.setParent(chart, file);
    this->db_.setCode(chart, u"if if if if"); // held code is not what counts for a chart

    const Result r = this->algorithm_.algorithm(this->factory_, {chart});
    EXPECT_EQ(metric::data::getValue<std::uint64_t>(r), TypeParam::countOfCode);
    // models/plant.qdm loses its folder and extension, then come a colon and the chart's own
    // address.
    EXPECT_EQ(interpreter.arguments(), std::vector<std::u16string> {u"plant:M/Chart"});
}

TYPED_TEST(TelvarCodeMetric, ErrorPassesAfterTheResultIsMadeAndTheObjectRunsAgain)
{
    const alm::Artifact chart = this->db_.addArtifact("pv_chart", u"M/Chart");
    // No interpreter is created in this test and the chart has no parent, so its script cannot be
    // fetched.
    EXPECT_THROW(this->algorithm_.algorithm(this->factory_, {chart}), std::invalid_argument);
    // The result was made before the script was read, so the failed run still leaves one behind in
    // the factory's count.
    EXPECT_EQ(this->factory_->getCreatedCount(), 1U);

    const alm::Artifact f = this->db_.addArtifact("m_func", u"lib/f.tv");
    this->db_.setCode(f, kCode);
    // The same metric object is used after its failure, and must give the full count again.
    EXPECT_EQ(metric::data::getValue<std::uint64_t>(this->algorithm_.algorithm(this->factory_, {f})),
              TypeParam::countOfCode);
    try {
        this->algorithm_.algorithm(nullptr, {f});
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        // The right side is a std::string, so this compares text and not pointers.
        EXPECT_EQ(e.what(), fl::i18n::ustring_to_utf8(TypeParam::id) + ": no result factory");
    }
}

} // namespace
