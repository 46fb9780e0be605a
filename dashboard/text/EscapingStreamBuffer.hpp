#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace qddash {

// A stream buffer that takes a stream's place for as long as it lives and
// passes what the stream is given on to the stream's own buffer with the
// control characters but the line feed escaped (appendWithoutControls), so
// that no text written to standard error reaches the terminal as a command,
// whichever message carried it. It holds nothing back but the first byte
// of what may be a C1 character, until the byte after it comes or a flush.
// Writes from several threads are passed on whole, one after another.
class EscapingStreamBuffer : public std::streambuf {
public:
    explicit EscapingStreamBuffer(std::ostream& stream);
    // Gives `stream` its own buffer back.
    ~EscapingStreamBuffer() override;

    EscapingStreamBuffer(const EscapingStreamBuffer&) = delete;
    EscapingStreamBuffer& operator=(const EscapingStreamBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool pass(const std::string& text);

    std::mutex mutex_;
    std::ostream& stream_;
    std::streambuf& target_;
    bool held_ = false;
    std::string escaped_;
};

} // namespace qddash
