#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace qddash {

// The bytes of a model description as the JSON lexer takes them. It counts
// lines and columns as it goes, so that the position of the character the
// lexer stopped at is known without reading anything again, and it hands
// each run of white space outside strings to the lexer as its first
// character only: the lexer keeps every character since its last token, and
// a run of any length then costs it one. It also knows where the last
// string and the last number or literal began, for the parser's events.
class ModelInput {
public:
    // A line and a column, both from 1 (columns count characters), and the
    // byte offset.
    struct Position {
        std::size_t line = 1;
        std::size_t column = 1;
        std::size_t offset = 0;

        std::string text() const { return std::to_string(line) + ":" + std::to_string(column); }
    };

    static constexpr int end = -1;

    ModelInput(const char* data, std::size_t size);

    ModelInput(const ModelInput&) = delete;
    ModelInput& operator=(const ModelInput&) = delete;

    // The next byte, or `end`.
    int next()
    {
        if (skipping_) {
            skipWhitespace();
        }
        if (next_ == end_) {
            starts_[handed_++ & 1U] = position_;
            return end;
        }
        const auto c = static_cast<unsigned char>(*next_++);
        starts_[handed_++ & 1U] = position_;
        const std::size_t offset = position_.offset;
        advance(c);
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

    // Where the character lies that the lexer counts as its `count`th (from
    // 1, as the lexer counts); only the last two are known, which is as far
    // as the lexer looks back.
    Position positionOf(std::size_t count) const;
    // Where the first NUL byte outside a string lies, if one was read: the
    // lexer takes it for the end of the text.
    const std::optional<Position>& getNul() const { return nul_; }
    // The byte offsets of the last character handed out, of the last
    // string's opening quote and of the last number's or literal's first
    // character.
    std::size_t lastOffset() const { return starts_[(handed_ - 1) & 1U].offset; }
    std::size_t stringStart() const { return stringStart_; }
    std::size_t scalarStart() const { return scalarStart_; }

private:
    static bool isWhitespace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isStructural(unsigned char c)
    {
        return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
    }

    void advance(unsigned char c)
    {
        ++position_.offset;
        if (c == '\n') {
            ++position_.line;
            position_.column = 1;
        } else if ((c & 0xC0U) != 0x80U) {
            ++position_.column;
        }
    }

    void skipWhitespace();

    const char* next_;
    const char* end_;
    bool inString_ = false;
    bool escaped_ = false;
    bool skipping_ = false;
    bool inScalar_ = false;
    Position position_;
    // Where the last two characters handed out began, by their count.
    std::array<Position, 2> starts_ {};
    std::size_t handed_ = 0;
    std::optional<Position> nul_;
    std::size_t stringStart_ = 0;
    std::size_t scalarStart_ = 0;
};

} // namespace qddash
