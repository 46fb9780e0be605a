/*
 * Once installed, the buffer receives every write to the stream, escapes it and forwards it to the
 * original buffer. State carried between writes is one held lead byte, guarded by the mutex. The
 * stream must outlive this object, whose destructor uses it.
 */
#include "dashboard/text/EscapingStreamBuffer.hpp"

#include "dashboard/text/EscapedText.hpp"

namespace qddash {

namespace {

constexpr char c1Lead = '\xC2';

} // namespace

EscapingStreamBuffer::EscapingStreamBuffer(std::ostream& stream) : stream_(stream), target_(*stream.rdbuf())
{
    stream_.rdbuf(this);
}

EscapingStreamBuffer::~EscapingStreamBuffer()
{
    // Flushed first, so that a held byte still reaches the target.
    sync();
    stream_.rdbuf(&target_);
}

EscapingStreamBuffer::int_type EscapingStreamBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    // No put area is ever set, so single characters arrive here and take the same path as blocks.
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize EscapingStreamBuffer::xsputn(const char* text, std::streamsize count)
{
    if (count <= 0) {
        return 0;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string joined;
    if (held_) {
        joined += c1Lead;
        held_ = false;
    }
    joined.append(text, static_cast<std::size_t>(count));
    // A write ending in C2 followed by one starting with 9B is joined here and comes out as
    // "%C2%9B".
    if (joined.back() == c1Lead) {
        joined.pop_back();
        held_ = true;
    }
    escaped_.clear();
    appendWithoutControls(escaped_, joined);
    return pass(escaped_) ? count : 0;
}

int EscapingStreamBuffer::sync()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (held_) {
        held_ = false;
        if (!pass(std::string(1, c1Lead))) {
            return -1;
        }
    }
    return target_.pubsync();
}

// Both callers already hold mutex_, which is not recursive, so this must not lock it.
bool EscapingStreamBuffer::pass(const std::string& text)
{
    const auto size = static_cast<std::streamsize>(text.size());
    return target_.sputn(text.data(), size) == size;
}

} // namespace qddash
