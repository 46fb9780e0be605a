#include "dashboard/output/DescriptorBuffer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qddash {

DescriptorBuffer::DescriptorBuffer(int descriptor) : descriptor_(descriptor)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() = default;

bool DescriptorBuffer::flush()
{
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return writeAll(buffer_.data(), pending) && error_ == 0;
}

void DescriptorBuffer::setError(int error)
{
    if (error_ == 0) {
        error_ = error;
    }
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (!flush()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char_type* s, std::streamsize n)
{
    const auto size = static_cast<std::size_t>(n);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), s, size);
        pbump(static_cast<int>(n));
        return n;
    }
    // Larger than the room left: out with what is buffered, then the text
    // itself goes straight to the descriptor.
    if (!flush() || !writeAll(s, size)) {
        return 0;
    }
    return n;
}

int DescriptorBuffer::sync()
{
    return flush() ? 0 : -1;
}

bool DescriptorBuffer::writeAll(const char* data, std::size_t size)
{
    while (size > 0 && error_ == 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0) {
            if (errno != EINTR) {
                error_ = errno;
            }
            continue;
        }
        if (written == 0) {
            // A write that takes nothing and says nothing: as full a device
            // as one that says ENOSPC.
            error_ = ENOSPC;
            continue;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
}

} // namespace qddash
