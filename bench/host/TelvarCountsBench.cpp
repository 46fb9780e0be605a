// Throughput of the two TELVAR counts on 64 MiB of generated code (32 Mi UTF-16 code
// units), reported as code units per second on one thread.
#include "host/ca_utils/TelvarCounts.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace {

// Both counters are timed over one shared text, built on first use by joining randomly drawn code
// pieces up to a fixed length; a common template runs the loop and reports the rate and the count.
// The length is 32 * 1,048,576 = 33,554,432 code units, at two bytes each 64 MiB.
constexpr std::size_t kUnits = std::size_t {32} << 20U;

// Pieces of ordinary TELVAR, each touching a different rule, drawn at random
// with a fixed seed so every run measures the same text.
const std::array<const char16_t*, 16> kPieces = {
    u"function [y, n] = scale_values(x, limit)\n",
    u"    if x > 0 && x < limit || isempty(limit)\n",
    u"        y = 2 * x' + offset.value;  # scale and transpose\n",
    u"    elseif x == 0\n        y = zeros(3, 3);\n    else\n        y = -x;\n    end\n",
    u"    for k = 1:numel(values)\n        total = total + values(k) * weight(k);\n    end\n",
    u"    while count < 10 && ~done\n        count = count + 1;\n    end\n",
    u"    msg = \"value \\\"%d\\\" out of range # not a comment\";\n",
    u"    c = 'a'; d = m''; e = flag ? 1 : 2;\n",
    u"    #= block comment\n       spanning lines #= nested =# still inside\n    =#\n",
    u"    doc = \"\"\"\n    Scales the values; \"quotes\" stay inside.\n    \"\"\"\n",
    u"    switch mode\n        case 1\n            r = a | b & c;\n        otherwise\n            r = 0;\n    end\n",
    u"    try\n        r = compute!(state, \u00e9l\u00e9ment_\u00df);\n    catch err\n        r = [];\n    end\n",
    u"\n",
    u"    # A line comment that explains the next few statements in plain words.\r\n",
    u"    result = struct('name', name, 'value', value, 'unit', \"m/s\");\n",
    u"end\n\n",
};

const std::u16string& text()
{
    static const std::u16string t = [] {
        std::u16string s;
        // The last piece may run past kUnits; every piece is shorter than 256 units, so the text
        // never reallocates while it grows.
        s.reserve(kUnits + 256);
        // The engine's sequence is fixed by the standard but the distribution's mapping is not, so
        // another standard library may draw a different text.
        std::mt19937 random(20261222U);
        std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
        while (s.size() < kUnits) {
            s += kPieces[pick(random)];
        }
        // Cuts the overshoot to make the length exact, so the text may end in the middle of a
        // piece.
        s.resize(kUnits);
        return s;
    }();
    return t;
}

// The counter is a template argument, so each instantiation calls its function directly rather
// than through a runtime pointer.
template <std::uint64_t (*count)(const std::u16string&)>
void measure(benchmark::State& state)
{
    // Fetched before the loop, which keeps building the text out of the timing.
    const std::u16string& code = text();
    std::uint64_t result = 0;
    for (auto _ : state) {
        result = count(code);
        benchmark::DoNotOptimize(result);
    }
    // The size is multiplied by the iterations and divided by the measured time: 10 iterations in
    // 0.5 s give 671,088,640 units/s.
    state.counters["units/s"]
        = benchmark::Counter(static_cast<double>(code.size()), benchmark::Counter::kIsIterationInvariantRate);
    // The last iteration's count, not a sum; on an unchanged text, a different figure means the
    // counting rules changed.
    state.counters["count"] = static_cast<double>(result);
}

void BM_TelvarDecisionCount(benchmark::State& state)
{
    measure<metric::ca_utils::getDecisionCount>(state);
}

void BM_TelvarELOC(benchmark::State& state)
{
    measure<metric::ca_utils::getELOC>(state);
}

BENCHMARK(BM_TelvarDecisionCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelvarELOC)->Unit(benchmark::kMillisecond);

} // namespace
