// Arbitrary bytes as a model description: the reader either refuses them with
// a model error or gives a description that loads into the artifact database.
// Anything else that escapes, or a sanitizer report, is a fault; so is a
// text taken that a strict JSON parser refuses (the fast parser reads the
// document in pieces, and the pieces must never add up to more than JSON).

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const qddash::ModelGraph graph(qddash::readModelDescription(text, "fuzz.json"), "fuzz.json");
        // The lexer that words the faults takes a NUL byte for the end.
        if (text.find('\0') == std::string::npos && !nlohmann::json::accept(text)) {
            std::abort();
        }
        for (const alm::Artifact& a : graph.getQuery().getArtifacts()) {
            (void)graph.findId(a);
        }
        for (const std::size_t i : graph.getCodeArtifacts()) {
            (void)graph.getArtifactId(i);
        }
    } catch (const qddash::DashboardError& e) {
        if (e.getCategory() != qddash::ErrorCategory::Model) {
            std::abort();
        }
    }
    return 0;
}
