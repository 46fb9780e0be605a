// Reading model descriptions, in bytes per second: the plain model of a
// million artifacts that scripts/gen-model makes, the same read from a file,
// and the shapes that once made the reader quadratic, each of about the same
// size: a million interpreter functions, an unknown key holding a million
// objects, query roots that are a million objects. A linear reader reads
// them all at a similar rate per byte (the refused ones faster: they stop at
// their first fault); a reader that is quadratic in the number of objects
// falls behind by orders of magnitude. Also a tiny model after 256 MiB of
// white space.
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int kCount = 1000000;

const std::string& exampleShaped()
{
    static const std::string text = [] {
        const std::string command = std::string(QD_GEN_MODEL) + " " + std::to_string(kCount);
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            throw std::runtime_error("cannot run " + command);
        }
        std::string t;
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            t.append(buffer, n);
        }
        if (::pclose(pipe) != 0) {
            throw std::runtime_error(command + " failed");
        }
        return t;
    }();
    return text;
}

// `count` copies of `element`, numbered where it says "#", separated by
// commas, between `head` and `tail`.
std::string repeated(const std::string& head, const std::string& element, const std::string& tail, int count)
{
    std::string t = head;
    const std::size_t mark = element.find('#');
    for (int i = 0; i < count; ++i) {
        t += i == 0 ? "\n" : ",\n";
        t += element.substr(0, mark) + std::to_string(i) + element.substr(mark + 1);
    }
    return t + tail;
}

void read(benchmark::State& state, const std::string& text, bool refused)
{
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(qddash::readModelDescription(text, "bench.json"));
            if (refused) {
                state.SkipWithError("the model was not refused");
            }
        } catch (const qddash::DashboardError&) {
            if (!refused) {
                state.SkipWithError("the model was refused");
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MiB"] = static_cast<double>(text.size()) / (1U << 20U);
}

void BM_ExampleShaped(benchmark::State& state)
{
    read(state, exampleShaped(), false);
}

void BM_ExampleShapedFromFile(benchmark::State& state)
{
    char path[] = "/tmp/qd-model-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    std::ofstream(path, std::ios::binary) << exampleShaped();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qddash::readModelDescriptionFile(path));
    }
    ::close(fd);
    ::unlink(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * exampleShaped().size()));
}

void BM_ManyInterpreterFunctions(benchmark::State& state)
{
    static const std::string text = repeated(R"({"artifacts": [{"id": "a", "type": "t"}], "interpreter": {)",
                                             R"(  "metric.internal.algorithms.Function#": {"a": 1})", "}}", kCount);
    read(state, text, false);
}

void BM_UnknownKeyOfManyObjects(benchmark::State& state)
{
    static const std::string text
        = repeated(R"({"artifacts": [], "extra": [)", R"(  {"id": "x#", "type": "t"})", "]}", kCount);
    read(state, text, true);
}

void BM_QueryRootsThatAreObjects(benchmark::State& state)
{
    static const std::string text
        = repeated(R"({"artifacts": [], "query": {"roots": [)", R"(  {"id": "x#", "type": "t"})", "]}}", kCount);
    read(state, text, true);
}

void BM_WhiteSpaceBeforeATinyModel(benchmark::State& state)
{
    static const std::string text = std::string(std::size_t {256} << 20U, ' ') + R"({"artifacts": []})";
    read(state, text, false);
}

BENCHMARK(BM_ExampleShaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExampleShapedFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyInterpreterFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownKeyOfManyObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryRootsThatAreObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteSpaceBeforeATinyModel)->Unit(benchmark::kMillisecond);

} // namespace
