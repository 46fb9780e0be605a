#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/store/RunStore.hpp"
#include "dashboard/store/StoreSink.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qddash {

// Records one run of the program in a store: the store is opened (and a
// store that cannot take runs refused) when this is made, before the model
// is read; the run begins with begin(), takes the rows through getSink() and
// is written by commit(); destroyed before, it leaves the store as it was.
class RunRecorder {
public:
    // Throws a store error when the store cannot be opened or is not one.
    explicit RunRecorder(const std::string& target);

    // Begins the run, its artifacts named by their ids in `graph`.
    void begin(const RunInfo& info, const ModelGraph& graph);
    // The sink of the run begun.
    ReportSink& getSink() { return *sink_; }
    // Writes the run with `violations` and its exit status `status`; its
    // number. `locked` as for RunStore::commitRun().
    std::int64_t commit(const std::vector<Violation>& violations, int status, const std::function<void()>& locked);
    std::string getName() const { return store_->getName(); }

    // The current time as the runs record it, ISO-8601 in UTC to the second.
    static std::string utcNow();

private:
    std::unique_ptr<RunStore> store_;
    std::optional<StoreSink> sink_;
};

} // namespace qddash
