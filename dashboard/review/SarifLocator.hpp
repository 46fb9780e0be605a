#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/review/ViolationPlace.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qddash {

// Where a SARIF result is placed: a file named by a URI relative to one of
// two bases, the working directory of the run (`SRCROOT`) or, for a model
// description outside it, the model's directory (`MODELDIR`), and a line in
// it. No URI climbs out of its base or names a place of its own: an address
// that is absolute, a URI, has a ".." segment or is empty is not passed
// through, and its result is placed at the model description instead.
class SarifLocator {
public:
    static constexpr std::string_view sourceRoot = "SRCROOT";
    static constexpr std::string_view modelDirectory = "MODELDIR";

    struct FileUri {
        std::string uri;
        std::string_view baseId;
    };

    struct Location {
        // None for a model read from standard input, which has no file.
        std::optional<FileUri> file;
        // From 1.
        std::size_t line = 1;
        // The address of the subject's file when it could be no URI.
        std::optional<std::string> unplacedFile;
    };

    // `modelPath` is the model description's path as given, none for
    // standard input; an absolute one is taken relative to the working
    // directory when it lies below it.
    explicit SarifLocator(const std::optional<std::string>& modelPath);

    // Where `violation`, whose place for people is `place`, goes: to the file
    // artifact that holds its subject; a file artifact, or a function or
    // method that none holds, to its own address (a function's line where its
    // decisions pass the limit, for the metrics that count them); else to the
    // model description, at line 1.
    Location locate(const Violation& violation, const ViolationPlace& place, const ModelGraph& graph) const;

    // Whether some location uses the MODELDIR base.
    bool usesModelDirectory() const { return modelFile_ && modelFile_->baseId == modelDirectory; }

    // `path` as a URI reference relative to its base, percent-escaped, with
    // backslashes taken as separators and "." and empty segments left out;
    // none when it is empty, absolute, a URI or has a ".." segment.
    static std::optional<std::string> relativeUri(std::string_view path);

private:
    std::optional<FileUri> modelFile_;
};

} // namespace qddash
