#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace qddash {

// Runs tasks 0 to n-1 on worker threads and hands each finished task over on
// the calling thread, in order. The tasks marked to run in turn run one at a
// time, each once the one before it is handed over: each holds all its
// results at once, and the next one's would come on top. They have a worker
// of their own, which takes them in order from the start, as they are the
// longest; the other workers take the other tasks in order. A task may wait
// for an earlier one that does not run in turn (what it feeds on): that one
// was taken before it and waits for nothing later, so no wait is for ever.
// A hand-over that raises stops the run: every waiting worker wakes and
// leaves, no task is taken after, and the exception goes on to the caller.
class OrderedExecutor {
public:
    using Work = std::function<void(std::size_t task)>;
    // Wraps a worker thread's whole work (say, to set up what its tasks need).
    using WorkerScope = std::function<void(const std::function<void()>& work)>;

    // `inTurn[i]` says whether task i runs in turn; there are as many tasks.
    explicit OrderedExecutor(std::vector<bool> inTurn);

    // Runs every task with `execute`, which must not raise, on up to
    // `threads` workers (one of them the worker of the tasks in turn, when
    // there are such tasks; on the calling thread alone for fewer than 2), and
    // gives each to `handOver` once it has run and every task before it has
    // been handed over.
    void run(std::size_t threads, const Work& execute, const Work& handOver, const WorkerScope& scope);

private:
    // Takes the tasks in turn or the others, in order.
    void work(const Work& execute, bool inTurn);
    void handOverAll(const Work& handOver);
    void stop();

    std::vector<bool> inTurn_;
    // Of a task that runs in turn, its number among them.
    std::vector<std::size_t> turnOf_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
    // The tasks in turn and the others, each in order, and the next of each to take.
    std::vector<std::size_t> turnTasks_;
    std::vector<std::size_t> otherTasks_;
    std::size_t nextTurn_ = 0;
    std::size_t nextOther_ = 0;
    std::size_t turnsHandedOver_ = 0;
    bool stopped_ = false;
};

} // namespace qddash
