#pragma once

#include <array>
#include <streambuf>

namespace qddash {

// A stream buffer that writes to a file descriptor it does not own. The
// first failed write is kept (its errno) and everything after it is
// dropped, so that the stream goes bad and the failure can be reported with
// its reason once.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor);
    ~DescriptorBuffer() override;

    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // Writes what is buffered; false once any write has failed.
    bool flush();
    // The errno of the first failed write, or 0.
    int getError() const { return error_; }
    // Marks the buffer failed with `error` without writing.
    void setError(int error);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    int sync() override;

private:
    bool writeAll(const char* data, std::size_t size);

    int descriptor_;
    int error_ = 0;
    std::array<char, 65536> buffer_ {};
};

} // namespace qddash
