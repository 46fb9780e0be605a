/*
 * Ties a store and its sink together for one run, in the order begin(), rows, commit().
 */
#include "dashboard/store/RunRecorder.hpp"

#include <array>
#include <ctime>

namespace qddash {

RunRecorder::RunRecorder(const std::string& target) : store_(openRunStore(target, StoreAccess::CreateIfMissing))
{
}

void RunRecorder::begin(const RunInfo& info, const ModelGraph& graph)
{
    store_->beginRun(info);
    sink_.emplace(*store_, graph);
}

std::int64_t RunRecorder::commit(const std::vector<Violation>& violations, int status,
                                 const std::function<void()>& locked)
{
    // Violations and uuids have to be added before commitRun(), which closes the run whether or
    // not the write succeeds; the store refuses rows after that.
    sink_->addViolations(violations);
    sink_->addGivenUuids();
    return store_->commitRun(status, locked);
}

std::string RunRecorder::utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    std::array<char, 32> text {};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text.data(), length);
}

} // namespace qddash
