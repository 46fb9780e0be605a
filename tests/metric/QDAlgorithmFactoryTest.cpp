// The algorithm factory: its identifier set, its table and the objects it makes.

#include "metric/QDAlgorithmFactory.hpp"
#include "host/metric/tl/TELVARGraphMetric.hpp"
#include "host/metric/tl/TELVARSimpleMetric.hpp"
#include "metric/CyclomaticComplexity.hpp"
#include "metric/LayerBreadth.hpp"
#include "metric/LayerDepth.hpp"
#include "metric/TelvarDecisionCount.hpp"
#include "metric/TelvarELOCCount.hpp"

#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

using metric::QDAlgorithmFactory;

// What the factory must deliver for one identifier. The rows are written out by hand here, so a
// change to the factory's table has to be repeated in this one.
struct Row {
    std::u16string id;
    // A type_index can be copied and compared, which a type_info cannot be in a vector element.
    std::type_index type;
    std::u16string functionName; // empty for the native classes
};

// The narrowing cast is enough because the identifiers in the table are plain ASCII.
void PrintTo(const Row& row, std::ostream* os)
{
    for (const char16_t c : row.id) {
        *os << static_cast<char>(c);
    }
}

// Ten wrapped functions come first, then five native classes. The order matters to readers of the
// near-miss test below, whose comments count rows from 1: LayerDepth is row 13, LayerBreadth row
// 14.
const std::vector<Row> rows = {
    {u"QuadrelBlockCount", typeid(metric::tl::TELVARSimpleMetric), u"metric.internal.algorithms.QuadrelBlockCount"},
    {u"qdcomp.PivoraDecisions", typeid(metric::tl::TELVARSimpleMetric),
     u"metric.internal.algorithms.PivoraDecisionCount"},
    {u"qdcomp.PivoraTransitions", typeid(metric::tl::TELVARSimpleMetric),
     u"metric.internal.algorithms.TransitionCount"},
    {u"qdcomp.PivoraStates", typeid(metric::tl::TELVARSimpleMetric), u"metric.internal.algorithms.StateCount"},
    {u"qdcomp.QuadrelDecisions", typeid(metric::tl::TELVARSimpleMetric), u"metric.internal.algorithms.QDDecisionCount"},
    {u"qdcomp.QuadrelSignalLines", typeid(metric::tl::TELVARSimpleMetric),
     u"metric.internal.algorithms.SignalLineCount"},
    {u"qdcomp.InterfacePorts", typeid(metric::tl::TELVARSimpleMetric), u"metric.internal.algorithms.InterfaceSize"},
    {u"qdcomp.QuadrelGotos", typeid(metric::tl::TELVARSimpleMetric), u"metric.internal.algorithms.GotoCount"},
    {u"qdcomp.ComponentInterfaceSignals", typeid(metric::tl::TELVARGraphMetric),
     u"metric.internal.algorithms.ComponentInterfaceSignalSize"},
    {u"qdcomp.QuadrelBlocks", typeid(metric::tl::TELVARSimpleMetric), u"metric.internal.algorithms.BlockCount"},
    {u"qdcomp.TELVARDecisions", typeid(metric::TelvarDecisionCount), u""},
    {u"qdcomp.TELVAReLOC", typeid(metric::TelvarELOCCount), u""},
    {u"qdcomp.LayerDepth", typeid(metric::LayerDepth), u""},
    {u"qdcomp.LayerBreadth", typeid(metric::LayerBreadth), u""},
    {u"qdcomp.CyclomaticComplexity", typeid(metric::CyclomaticComplexity), u""},
};

class QDAlgorithmFactoryRows : public ::testing::TestWithParam<Row> { };

TEST_P(QDAlgorithmFactoryRows, CreatesFreshBuiltInObjectOfItsClass)
{
    QDAlgorithmFactory factory;
    const Row& row = GetParam();
    const std::unique_ptr<metric::Algorithm> first = factory.createAlgorithm(row.id);
    const std::unique_ptr<metric::Algorithm> second = factory.createAlgorithm(row.id);
    // Fatal checks, because the lines below dereference both pointers.
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // typeid gives the class of the object only for a reference to a polymorphic type; applied to
    // the pointer it would give the pointer's type.
    const metric::Algorithm& a = *first;
    EXPECT_EQ(std::type_index(typeid(a)), row.type);
    // Both objects are alive here, so different addresses prove that the factory does not hand out
    // a shared one.
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->isBuiltIn());
    EXPECT_TRUE(second->isBuiltIn());

    // The cast yields null when the object has no such base, which is how the native classes are
    // told from the wrapped functions.
    const auto* wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(&a);
    if (row.functionName.empty()) {
        EXPECT_EQ(wrapper, nullptr);
        EXPECT_EQ(a.getID(), row.id);
        EXPECT_EQ(a.getVersion(), 1U);
        EXPECT_EQ(a.getSupportedValueDataTypes(),
                  std::vector<metric::data::ValueType> {metric::data::ValueType::Uint64});
    } else {
        ASSERT_NE(wrapper, nullptr);
        // The class is the same for nearly all wrapped rows, so the function name is what tells
        // one row from another.
        EXPECT_EQ(wrapper->getTELVARFunctionName(), row.functionName);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QDAlgorithmFactoryRows, ::testing::ValuesIn(rows));

TEST(QDAlgorithmFactory, IdentifierSetHoldsTheTableInCodeUnitOrder)
{
    // Upper case sorts below lower case by code unit: QuadrelBlockCount stands before every
    // "qdcomp." name, and TELVARDecisions before TELVAReLOC, because after the common "TELVAR" D
    // is below e.
    const std::vector<std::u16string> expected = {
        u"QuadrelBlockCount",           u"qdcomp.ComponentInterfaceSignals",
        u"qdcomp.CyclomaticComplexity", u"qdcomp.InterfacePorts",
        u"qdcomp.LayerBreadth",         u"qdcomp.LayerDepth",
        u"qdcomp.PivoraDecisions",      u"qdcomp.PivoraStates",
        u"qdcomp.PivoraTransitions",    u"qdcomp.QuadrelBlocks",
        u"qdcomp.QuadrelDecisions",     u"qdcomp.QuadrelGotos",
        u"qdcomp.QuadrelSignalLines",   u"qdcomp.TELVARDecisions",
        u"qdcomp.TELVAReLOC",
    };
    QDAlgorithmFactory factory;
    std::set<std::u16string> ids = factory.getAlgorithmIDs();
    EXPECT_EQ(std::vector<std::u16string>(ids.begin(), ids.end()), expected);

    // Emptying the returned set must leave the factory's own identifiers untouched, so the next
    // call still gives 15.
    ids.clear(); // the caller's copy
    EXPECT_EQ(factory.getAlgorithmIDs().size(), 15U);

    std::set<std::u16string> fromTable;
    for (const Row& row : rows) {
        fromTable.insert(row.id);
    }
    // Ties the row table to the factory. A repeated identifier among the 15 rows would shrink this
    // set and fail the comparison.
    EXPECT_EQ(factory.getAlgorithmIDs(), fromTable);
}

// The identifiers are easily confused and both objects have the same class, so a swap of the two
// functions would show only in the function name.
TEST(QDAlgorithmFactory, TheTwoBlockCountsCallDifferentFunctions)
{
    QDAlgorithmFactory factory;
    const auto a = factory.createAlgorithm(u"QuadrelBlockCount");
    const auto b = factory.createAlgorithm(u"qdcomp.QuadrelBlocks");
    // A dynamic_cast to a reference throws std::bad_cast on the wrong class, so the test fails
    // without a separate null check.
    EXPECT_EQ(dynamic_cast<metric::tl::TELVARSimpleMetric&>(*a).getTELVARFunctionName(),
              u"metric.internal.algorithms.QuadrelBlockCount");
    EXPECT_EQ(dynamic_cast<metric::tl::TELVARSimpleMetric&>(*b).getTELVARFunctionName(),
              u"metric.internal.algorithms.BlockCount");
}

TEST(QDAlgorithmFactoryInvalid, NearMissIdentifiersMatchNoRow)
{
    const std::u16string nearMisses[] = {
        u"qdcomp.layerbreadth", // row 14 in lower case
        u"qdcomp.LayerDepth ", // row 13 with a trailing blank
        u"qdcomp.LayerDept", // row 13 without its last character
        u"", // empty
        u"LayerDepth", // without the prefix
        std::u16string(u"qdcomp.LayerDepth\0", 18), // an embedded NUL after it
        u"qdcomp.TELVAReLOC\xD800", // a lone surrogate after it
    };
    QDAlgorithmFactory factory;
    for (const std::u16string& id : nearMisses) {
        // Only the size is printed on a failure, since some of these strings hold units that do
        // not print.
        EXPECT_THROW(factory.createAlgorithm(id), std::invalid_argument) << id.size();
    }
}

TEST(QDAlgorithmFactoryInvalid, UnknownIdentifierIsNamedInTheError)
{
    QDAlgorithmFactory factory;
    // Written as try and catch because the message is checked too, which EXPECT_THROW cannot do.
    try {
        factory.createAlgorithm(u"qdcomp.Nope\u00e9");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        // The message is plain ASCII: the one character U+00E9 appears as a backslash, a u and
        // four upper-case hex digits.
        EXPECT_STREQ(e.what(), "QDAlgorithmFactory: no algorithm has the identifier \"qdcomp.Nope\\u00E9\"");
    }
}

TEST(QDAlgorithmFactory, IsNotStatic)
{
    QDAlgorithmFactory factory;
    EXPECT_FALSE(factory.isStatic());
}

} // namespace
