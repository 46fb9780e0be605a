/*
 * Spreads tasks over worker threads while the calling thread hands them over in index order.
 * Workers take indices from two queues, one for tasks in turn and one for the rest, and mark each
 * finished task in done_. handOverAll waits on those marks and counts the turns handed over, which
 * releases the next task in turn. One mutex guards the shared state and one condition variable
 * announces its changes. The queue positions are not rewound, so an executor serves one threaded
 * run.
 */
#include "dashboard/run/OrderedExecutor.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace qddash {
namespace {

// Stops the run and joins the workers however the calling thread leaves.
class Workers {
public:
    explicit Workers(std::function<void()> stop) : stop_(std::move(stop)) { }
    ~Workers()
    {
        // Stopping comes before joining: a worker waiting for its turn would otherwise never wake,
        // and join would block.
        stop_();
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void start(std::function<void()> work)
    {
        try {
            threads_.emplace_back(std::move(work));
        } catch (const std::system_error& e) {
            // A limit on processes or memory: say what could not be had.
            throw std::runtime_error("cannot start a worker thread: " + e.code().message());
        }
    }

private:
    std::function<void()> stop_;
    std::vector<std::thread> threads_;
};

} // namespace

// For inTurn {no, yes, no, yes}, turnTasks_ is {1, 3}, otherTasks_ is {0, 2} and turnOf_[3] is 1.
// turnOf_ means nothing for the other tasks.
OrderedExecutor::OrderedExecutor(std::vector<bool> inTurn)
    : inTurn_(std::move(inTurn)), turnOf_(inTurn_.size()), done_(inTurn_.size())
{
    for (std::size_t i = 0; i < inTurn_.size(); ++i) {
        if (inTurn_[i]) {
            turnOf_[i] = turnTasks_.size();
            turnTasks_.push_back(i);
        } else {
            otherTasks_.push_back(i);
        }
    }
}

void OrderedExecutor::run(std::size_t threads, const Work& execute, const Work& handOver, const WorkerScope& scope)
{
    const std::size_t count = inTurn_.size();
    if (threads < 2) {
        for (std::size_t i = 0; i < count; ++i) {
            execute(i);
            handOver(i);
        }
        return;
    }
    // The workers hold references to `execute` and `scope`, so this object must join them before
    // run returns, also when a later start or a hand-over raises.
    Workers workers([this] { stop(); });
    const bool turnWorker = !turnTasks_.empty();
    if (turnWorker) {
        workers.start([this, &execute, &scope] { scope([this, &execute] { work(execute, true); }); });
    }
    // With 4 threads and a turn worker, at most 3 others start, and no more than there are tasks
    // for them.
    for (std::size_t w = 0; w < std::min(threads - (turnWorker ? 1 : 0), otherTasks_.size()); ++w) {
        workers.start([this, &execute, &scope] { scope([this, &execute] { work(execute, false); }); });
    }
    handOverAll(handOver);
}

void OrderedExecutor::work(const Work& execute, bool inTurn)
{
    const std::vector<std::size_t>& tasks = inTurn ? turnTasks_ : otherTasks_;
    std::size_t& next = inTurn ? nextTurn_ : nextOther_;
    for (;;) {
        std::size_t i = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopped_ || next == tasks.size()) {
                return;
            }
            i = tasks[next++];
            if (inTurn) {
                // The task with turn number 1 starts once one turn has been handed over, not
                // merely executed.
                changed_.wait(lock, [&] { return stopped_ || turnsHandedOver_ == turnOf_[i]; });
                if (stopped_) {
                    return;
                }
            }
        }
        execute(i);
        {
            // The lock is needed even for different tasks, as vector<bool> packs several flags
            // into one word.
            const std::lock_guard<std::mutex> lock(mutex_);
            done_[i] = true;
        }
        changed_.notify_all();
    }
}

void OrderedExecutor::handOverAll(const Work& handOver)
{
    for (std::size_t i = 0; i < inTurn_.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return done_[i]; });
        }
        handOver(i);
        if (inTurn_[i]) {
            {
                // Counted only after handOver returns, when the task's results have been passed
                // on.
                const std::lock_guard<std::mutex> lock(mutex_);
                ++turnsHandedOver_;
            }
            changed_.notify_all();
        }
    }
}

void OrderedExecutor::stop()
{
    {
        // Set under the mutex, so a worker between checking its condition and sleeping cannot miss
        // the wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

} // namespace qddash
