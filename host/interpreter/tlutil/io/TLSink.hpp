#pragma once

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <streambuf>
#include <string>

namespace tlutil::io {

// How a sink passes text to its stream buffer.
struct SinkTraits {
    // Flush the buffer after every write.
    bool flushEachWrite = false;
};

using StreamBuffer = std::basic_streambuf<char16_t>;

// A destination for the UTF-16 text an interpreter function writes to one of its streams.
class TLSink {
public:
    virtual ~TLSink();
    virtual void write(const std::u16string& text) = 0;
};

// Writes into a UTF-16 stream buffer that it shares.
class StreamBufferSink : public TLSink {
public:
    StreamBufferSink(boost::shared_ptr<StreamBuffer> buffer, SinkTraits traits);

    void write(const std::u16string& text) override;
    const boost::shared_ptr<StreamBuffer>& getBuffer() const { return buffer_; }

private:
    std::mutex mutex_;
    boost::shared_ptr<StreamBuffer> buffer_;
    SinkTraits traits_;
};

// Writes UTF-8 to the process's standard output (stream 0) or standard error (stream 1).
class StandardStreamSink : public TLSink {
public:
    explicit StandardStreamSink(int stream);

    void write(const std::u16string& text) override;

private:
    int stream_;
};

} // namespace tlutil::io
