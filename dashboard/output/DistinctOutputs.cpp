/*
 * Compares each output with the inputs and with the outputs before it, and throws at the first
 * match; inputs are not compared with one another.
 */
#include "dashboard/output/DistinctOutputs.hpp"

#include "dashboard/output/FileIdentity.hpp"
#include "dashboard/status/DashboardError.hpp"

namespace qddash {

void requireDistinctOutputs(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs)
{
    std::vector<FileIdentity> seen;
    // Runs parallel to seen, so that index i finds the name for the message; the pointers lead
    // into the caller's vectors.
    std::vector<const NamedFile*> named;
    for (const NamedFile& input : inputs) {
        seen.emplace_back(input.path);
        named.push_back(&input);
    }
    for (const NamedFile& output : outputs) {
        const FileIdentity identity(output.path);
        for (std::size_t i = 0; i < seen.size() && !identity.isCharacterDevice(); ++i) {
            if (seen[i] == identity) {
                throw DashboardError(ErrorCategory::Usage,
                                     output.what + " names the same file as " + named[i]->what
                                         + ": an output may not replace an input or another output");
            }
        }
        // Added only after the comparison, or the output would match itself.
        seen.push_back(identity);
        named.push_back(&output);
    }
}

} // namespace qddash
