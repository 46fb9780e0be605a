#pragma once

#include <string>
#include <vector>

namespace qddash {

// A file the program is given: what messages call it (`--html "run.html"`,
// `the model "plant.json"`, `standard output`) and its path.
struct NamedFile {
    std::string what;
    std::string path;
};

// Throws a usage error when one of `outputs` is the same file (FileIdentity) as
// one of `inputs` or another of `outputs`, which writing it would destroy or
// lose; character devices (/dev/null) may be shared. Called before anything
// is read or written.
void requireDistinctOutputs(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

} // namespace qddash
