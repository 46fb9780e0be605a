#pragma once

#include <cstddef>
#include <string>

namespace qddash {

// A location in a model description as errors name it: `artifacts[3].parent`
// or `interpreter["metric.internal.algorithms.BlockCount"].m`. A key too
// long to quote whole is shortened, so that a message stays a line.
class JsonPath {
public:
    JsonPath field(const std::string& key) const;
    JsonPath index(std::size_t i) const;

    // "top level" for the document itself.
    std::string text() const { return text_.empty() ? "top level" : text_; }

    // `text` as a JSON string; longer than `maxQuoted` bytes, its beginning
    // and its length: "aaaa..." (10485760 bytes).
    static std::string quote(const std::string& text);

    static constexpr std::size_t maxQuoted = 64;

private:
    static bool isPlainName(const std::string& key);

    std::string text_;
};

} // namespace qddash
