#pragma once

// A model with two roots, each with one child below it, a function apart
// from the hierarchy, and recorded answers of `fn` for the second root and
// its child.

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"

namespace qdtest {

inline qddash::ModelGraph twoRootModel()
{
    const char* text = R"({
      "artifacts": [
        {"id": "a", "type": "qd_model"}, {"id": "b", "type": "qd_model"},
        {"id": "c", "type": "qd_subsystem"}, {"id": "d", "type": "qd_subsystem"},
        {"id": "f", "type": "m_func", "code": "x = 1"}
      ],
      "relationships": [{"source": "a", "destination": "c"}, {"source": "b", "destination": "d"}],
      "interpreter": {"fn": {"b": 1, "d": 2}}
    })";
    return qddash::ModelGraph(qddash::readModelDescription(text, "m.json"), "m.json");
}

} // namespace qdtest
