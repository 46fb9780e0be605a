#pragma once

// The handles of one run of metrics, numbered in their order; and one
// handle for each id in a test program, for tests whose rows name metrics
// by their ids alone.

#include "dashboard/rows/MetricHandle.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace qdtest {

inline std::vector<qddash::MetricHandle> handlesOf(const std::vector<std::string>& ids)
{
    std::vector<qddash::MetricHandle> handles;
    for (const std::string& id : ids) {
        handles.emplace_back(id, handles.size());
    }
    return handles;
}

// The handle of `id` in this test program, numbered in the order first asked
// for; it lives as long as the program.
inline const qddash::MetricHandle& metric(const std::string& id)
{
    static std::deque<qddash::MetricHandle> handles;
    const auto found = std::find_if(handles.begin(), handles.end(),
                                    [&id](const qddash::MetricHandle& h) { return h.getID() == id; });
    return found != handles.end() ? *found : handles.emplace_back(id, handles.size());
}

} // namespace qdtest
