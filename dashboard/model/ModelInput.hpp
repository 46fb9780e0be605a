#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace qddash {

// The bytes of a model description as the JSON lexer takes them: from a
// text in memory, or read from a descriptor (a file, a pipe, a FIFO) in
// blocks, never rewound. It counts lines and columns as it goes, so that the
// position of the character the lexer stopped at is known without reading
// anything again, and it hands each run of white space outside strings to
// the lexer as its first character only: the lexer keeps every character
// since its last token, and a run of any length then costs it one.
class ModelInput {
public:
    // A line and a column, both from 1; columns count characters.
    struct Position {
        std::size_t line = 1;
        std::size_t column = 1;

        std::string text() const { return std::to_string(line) + ":" + std::to_string(column); }
    };

    static constexpr int end = -1;

    ModelInput(const char* data, std::size_t size);
    explicit ModelInput(int descriptor);

    ModelInput(const ModelInput&) = delete;
    ModelInput& operator=(const ModelInput&) = delete;

    // The next byte, or `end`.
    int next()
    {
        if (skipping_) {
            skipWhitespace();
        }
        if (next_ == end_ && !refill()) {
            starts_[handed_++ & 1U] = position_;
            return end;
        }
        const auto c = static_cast<unsigned char>(*next_++);
        starts_[handed_++ & 1U] = position_;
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
        } else if (isWhitespace(c)) {
            skipping_ = true;
        } else if (c == 0 && !nul_) {
            nul_ = starts_[(handed_ - 1) & 1U];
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
    // The errno of a failed read (the bytes then end), or 0.
    int getError() const { return error_; }

private:
    static bool isWhitespace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void advance(unsigned char c)
    {
        if (c == '\n') {
            ++position_.line;
            position_.column = 1;
        } else if ((c & 0xC0U) != 0x80U) {
            ++position_.column;
        }
    }

    void skipWhitespace();
    bool refill();

    const char* next_;
    const char* end_;
    int descriptor_ = -1;
    int error_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    bool skipping_ = false;
    Position position_;
    // Where the last two characters handed out began, by their count.
    std::array<Position, 2> starts_ {};
    std::size_t handed_ = 0;
    std::optional<Position> nul_;
    std::array<char, 65536> buffer_ {};
};

} // namespace qddash
