#pragma once

#include "host/interpreter/tlutil/io/TLSink.hpp"

namespace tlutil::io {

// A UTF-16 stream buffer that drops everything written to it.
class TLNoOutputStreamBuffer : public StreamBuffer {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char_type* /*text*/, std::streamsize count) override { return count; }
};

} // namespace tlutil::io
