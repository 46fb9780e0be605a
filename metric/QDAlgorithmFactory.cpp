/*
 * Maps algorithm identifiers to newly made algorithm objects through one constant table. The
 * constructor copies the table's identifiers into a set that callers can ask for, and creation
 * scans the same table, so both draw on the same rows. Some rows wrap a named TELVAR function,
 * others build a C++ class directly. An unknown identifier ends in an exception, not in a null
 * pointer.
 */
#include "metric/QDAlgorithmFactory.hpp"

#include "host/metric/tl/TELVARGraphMetric.hpp"
#include "host/metric/tl/TELVARSimpleMetric.hpp"
#include "metric/CyclomaticComplexity.hpp"
#include "metric/LayerBreadth.hpp"
#include "metric/LayerDepth.hpp"
#include "metric/TelvarDecisionCount.hpp"
#include "metric/TelvarELOCCount.hpp"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace metric {
namespace {

using Maker = std::unique_ptr<Algorithm> (*)(const char16_t* functionName);

// The name becomes a std::u16string, so a row using this maker must give a non-null functionName.
template <typename Wrapper>
std::unique_ptr<Algorithm> makeWrapper(const char16_t* functionName)
{
    return std::make_unique<Wrapper>(std::u16string(functionName));
}

// Takes the name only to match the Maker signature, which lets both kinds of row share one table;
// such rows can therefore hold nullptr.
template <typename Native>
std::unique_ptr<Algorithm> makeNative(const char16_t* /*functionName*/)
{
    return std::make_unique<Native>();
}

struct Row {
    // Views a string literal, so the table can be constexpr and the view stays valid for the whole
    // program.
    std::u16string_view id;
    Maker make;
    const char16_t* functionName;
};

// The identifiers this factory serves, in the order in which they are
// inserted and tested, with the object each one creates.
constexpr Row table[] = {
    {u"QuadrelBlockCount", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.QuadrelBlockCount"},
    {u"qdcomp.PivoraDecisions", &makeWrapper<tl::TELVARSimpleMetric>,
     u"metric.internal.algorithms.PivoraDecisionCount"},
    {u"qdcomp.PivoraTransitions", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.TransitionCount"},
    {u"qdcomp.PivoraStates", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.StateCount"},
    {u"qdcomp.QuadrelDecisions", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.QDDecisionCount"},
    {u"qdcomp.QuadrelSignalLines", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.SignalLineCount"},
    {u"qdcomp.InterfacePorts", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.InterfaceSize"},
    {u"qdcomp.QuadrelGotos", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.GotoCount"},
    {u"qdcomp.ComponentInterfaceSignals", &makeWrapper<tl::TELVARGraphMetric>,
     u"metric.internal.algorithms.ComponentInterfaceSignalSize"},
    {u"qdcomp.QuadrelBlocks", &makeWrapper<tl::TELVARSimpleMetric>, u"metric.internal.algorithms.BlockCount"},
    {u"qdcomp.TELVARDecisions", &makeNative<TelvarDecisionCount>, nullptr},
    {u"qdcomp.TELVAReLOC", &makeNative<TelvarELOCCount>, nullptr},
    {u"qdcomp.LayerDepth", &makeNative<LayerDepth>, nullptr},
    {u"qdcomp.LayerBreadth", &makeNative<LayerBreadth>, nullptr},
    {u"qdcomp.CyclomaticComplexity", &makeNative<CyclomaticComplexity>, nullptr},
};

// ASCII stays as it is, every other code unit becomes \uXXXX, so that the
// text can name any identifier, even one that is not valid UTF-16.
std::string printable(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

} // namespace

QDAlgorithmFactory::QDAlgorithmFactory()
{
    for (const Row& row : table) {
        algorithmIDs_.insert(std::u16string(row.id));
    }
}

QDAlgorithmFactory::~QDAlgorithmFactory() = default;

std::set<std::u16string> QDAlgorithmFactory::getAlgorithmIDs() const
{
    return algorithmIDs_;
}

std::unique_ptr<Algorithm> QDAlgorithmFactory::createAlgorithm(const std::u16string& algorithmID)
{
    std::unique_ptr<Algorithm> algorithm;
    for (const Row& row : table) {
        // Compares whole identifiers, case included; the first matching row wins.
        if (row.id == algorithmID) {
            algorithm = row.make(row.functionName);
            break;
        }
    }
    // Null here means that no row matched, since a maker either returns an object or throws.
    if (!algorithm) {
        throw std::invalid_argument("QDAlgorithmFactory: no algorithm has the identifier \"" + printable(algorithmID)
                                    + "\"");
    }
    // Set here for wrapped and native algorithms alike, so no maker has to do it.
    algorithm->setIsBuiltIn(true);
    return algorithm;
}

} // namespace metric
