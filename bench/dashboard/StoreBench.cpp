// What --store costs: qd-dashboard run on a generated model (scripts/gen-model,
// 1,000,000 artifacts unless QD_BENCH_ARTIFACTS says otherwise), all metrics,
// JSON to /dev/null, without a store and into a fresh SQLite store, the two
// taken in turns so that both see the same machine. The counter
// store_over_plain is the ratio of their times.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs `args` with standard output to /dev/null; its run time in seconds.
double timedRun(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(args[0] + " failed");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/qd-store-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(dir_); }

    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string file(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

void BM_StoreCost(benchmark::State& state)
{
    const Scratch scratch;
    const char* count = std::getenv("QD_BENCH_ARTIFACTS");
    const std::string model = scratch.file("model.json");
    const std::string generate
        = std::string(QD_SOURCE_DIR "/scripts/gen-model ") + (count != nullptr ? count : "1000000") + " > " + model;
    if (std::system(generate.c_str()) != 0) {
        state.SkipWithError("scripts/gen-model failed");
        return;
    }
    const std::string store = scratch.file("runs.db");
    double plain = 0;
    double stored = 0;
    for (auto _ : state) {
        std::filesystem::remove(store);
        plain += timedRun({QD_DASHBOARD_PATH, "run", model, "--format", "json"});
        const double one = timedRun({QD_DASHBOARD_PATH, "run", model, "--format", "json", "--store", store});
        stored += one;
        state.SetIterationTime(one);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["plain_s"] = plain / runs;
    state.counters["store_s"] = stored / runs;
    state.counters["store_over_plain"] = stored / plain;
}

} // namespace

BENCHMARK(BM_StoreCost)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
