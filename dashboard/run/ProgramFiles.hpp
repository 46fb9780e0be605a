#pragma once

#include <string>

namespace qddash {

// Where the host program finds the files it ships with: relative to its own
// directory, in the layout that the build tree and an installation share
// (bin/, lib/, share/qd_algorithm_factory/). A CppMicroServices installation
// keeps its declarative-services runtime where it was installed.
class ProgramFiles {
public:
    // The directory of the running program.
    static std::string programDirectory();
    static std::string bundle();
    static std::string declarativeServices();
    static std::string exampleModel();
    // The example as the documentation names it, for what shows a person
    // which model ran.
    static constexpr const char* exampleModelName = "examples/plant.json";
};

} // namespace qddash
