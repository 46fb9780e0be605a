/*
 * Delivers an interpreter function's UTF-16 text either to a shared stream buffer or, converted to
 * UTF-8, to a standard stream of the process.
 */
#include "host/interpreter/tlutil/io/TLSink.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <cstdio>
#include <utility>

namespace tlutil::io {

TLSink::~TLSink() = default;

StreamBufferSink::StreamBufferSink(boost::shared_ptr<StreamBuffer> buffer, SinkTraits traits)
    : buffer_(std::move(buffer)), traits_(traits)
{
}

void StreamBufferSink::write(const std::u16string& text)
{
    // Keeps one write and its optional flush together when several threads use this sink.
    std::lock_guard<std::mutex> lock(mutex_);
    // A sink built without a buffer drops the text.
    if (!buffer_) {
        return;
    }
    buffer_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    if (traits_.flushEachWrite) {
        buffer_->pubsync();
    }
}

StandardStreamSink::StandardStreamSink(int stream) : stream_(stream)
{
}

void StandardStreamSink::write(const std::u16string& text)
{
    const std::string utf8 = fl::i18n::ustring_to_utf8(text);
    // Every stream number other than 1 goes to standard output.
    std::FILE* file = stream_ == 1 ? stderr : stdout;
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}

} // namespace tlutil::io
