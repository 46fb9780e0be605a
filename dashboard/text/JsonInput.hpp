#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace qddash {

// The bytes of a JSON text as nlohmann's lexer takes them (through
// Adapter). It knows where each character it hands out lies, so that where
// the lexer stopped is known without reading anything again, and it hands
// each run of white space outside strings to the lexer as its first
// character only: the lexer keeps every character since its last token, and
// a run of any length then costs it one. It also knows where the last
// string and the last number or literal began, for the parser's events.
class JsonInput {
public:
    // What nlohmann's parser reads from: its input adapters read a byte at
    // a time through the standard library, and the parser takes any type
    // of this shape.
    class Adapter {
    public:
        using char_type = char;

        explicit Adapter(JsonInput& input) : input_(&input) { }

        std::char_traits<char>::int_type get_character() { return input_->next(); }

    private:
        JsonInput* input_;
    };

    static constexpr int end = -1;

    JsonInput(const char* data, std::size_t size);

    JsonInput(const JsonInput&) = delete;
    JsonInput& operator=(const JsonInput&) = delete;

    // The next byte, or `end`.
    int next()
    {
        if (skipping_) {
            skipWhitespace();
        }
        if (next_ == end_) {
            starts_[handed_++ & 1U] = offset_;
            return end;
        }
        const auto c = static_cast<unsigned char>(*next_++);
        const std::size_t offset = offset_++;
        starts_[handed_++ & 1U] = offset;
        if (inString_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                inString_ = false;
            }
        } else if (c == '"') {
            inString_ = true;
            inScalar_ = false;
            stringStart_ = offset;
        } else if (isWhitespace(c)) {
            skipping_ = true;
            inScalar_ = false;
        } else if (c == 0 && !nul_) {
            nul_ = starts_[(handed_ - 1) & 1U];
        } else if (isStructural(c)) {
            inScalar_ = false;
        } else if (!inScalar_) {
            inScalar_ = true;
            scalarStart_ = offset;
        }
        return c;
    }

    // The byte offset of the character that the lexer counts as its
    // `count`th (from 1, as the lexer counts); only the last two are known,
    // which is as far as the lexer looks back.
    std::size_t offsetOf(std::size_t count) const;
    // The offset of the first NUL byte outside a string, if one was read:
    // the lexer takes it for the end of the text.
    const std::optional<std::size_t>& getNul() const { return nul_; }
    // The byte offsets of the last character handed out, of the last
    // string's opening quote and of the last number's or literal's first
    // character.
    std::size_t lastOffset() const { return starts_[(handed_ - 1) & 1U]; }
    std::size_t stringStart() const { return stringStart_; }
    std::size_t scalarStart() const { return scalarStart_; }

private:
    static bool isWhitespace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isStructural(unsigned char c)
    {
        return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
    }

    void skipWhitespace();

    const char* next_;
    const char* end_;
    bool inString_ = false;
    bool escaped_ = false;
    bool skipping_ = false;
    bool inScalar_ = false;
    std::size_t offset_ = 0;
    // Where the last two characters handed out are, by their count.
    std::array<std::size_t, 2> starts_ {};
    std::size_t handed_ = 0;
    std::optional<std::size_t> nul_;
    std::size_t stringStart_ = 0;
    std::size_t scalarStart_ = 0;
};

} // namespace qddash
