#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qddash {

// The whole text of a model description in memory, writable, with
// `padding` readable bytes after its end, as simdjson's parser reads past
// the last byte it is given.
class ModelText {
public:
    static constexpr std::size_t padding = 64;

    // A copy of `text`.
    explicit ModelText(const std::string& text);
    // Everything `descriptor` gives (a file, a pipe, a FIFO: read once to its
    // end, never rewound); a failed read throws a model error naming `fileName`.
    ModelText(int descriptor, const std::string& fileName);
    // The file at `path`, likewise; one that cannot be opened is a model
    // error too.
    static ModelText ofFile(const std::string& path);

    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    void reserve(std::size_t capacity);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace qddash
