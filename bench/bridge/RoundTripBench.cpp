// One interpreter call's round trip through callInterpreterFunction and the stand-in
// distributor, against the floor: a bare boost::promise / boost::unique_future hand-off to a
// worker thread and back. Both sides use the same number of workers; run with 1 and 8 callers.
#include "bridge/InterpreterFunction.hpp"

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <boost/thread/future.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t workers = 4;

// The floor: a queue of promises served by worker threads that answer each with its argument.
class HandOff {
public:
    HandOff()
    {
        for (std::size_t i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { serve(); });
        }
    }
    ~HandOff()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    std::u16string call(const std::u16string& argument)
    {
        auto job = std::make_unique<Job>();
        job->argument = argument;
        boost::unique_future<std::u16string> slot = job->promise.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(job));
        }
        changed_.notify_one();
        return slot.get();
    }

private:
    struct Job {
        std::u16string argument;
        boost::promise<std::u16string> promise;
    };

    void serve()
    {
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return;
                }
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job->promise.set_value(u"answer to " + job->argument);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

const std::u16string argument = u"plant:Controller/Chart";

// Both sides are made once, on first use, and shared by every caller thread.
HandOff& handOff()
{
    static HandOff instance;
    return instance;
}

const std::shared_ptr<tvm::TVM>& interpreter()
{
    static const std::shared_ptr<tvm::TVM> vm = [] {
        auto distributor = boost::make_shared<cmddistributor::CmdDistributor>(workers);
        distributor->registerTextFunction("metric.internal.getPVScript",
                                          [](const std::u16string& text) { return u"answer to " + text; });
        return std::make_shared<tvm::TVM>(distributor);
    }();
    return vm;
}

void BM_PromiseHandOff(benchmark::State& state)
{
    HandOff& floor = handOff();
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor.call(argument));
    }
}

void BM_CallInterpreterFunction(benchmark::State& state)
{
    tvm::Factory::CurrentTVMScope current(interpreter());
    for (auto _ : state) {
        benchmark::DoNotOptimize(metric::callInterpreterFunction("metric.internal.getPVScript", argument));
    }
}

BENCHMARK(BM_PromiseHandOff)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CallInterpreterFunction)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
