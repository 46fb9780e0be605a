// appendJsonString writes every text as the JSON library does, whether the
// text takes the plain copy or the library's escaping.

#include "dashboard/report/JsonString.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* why;
    std::string text;
};

void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.why;
}

class JsonString : public testing::TestWithParam<Case> { };

TEST_P(JsonString, WritesTheBytesOfTheJsonLibrary)
{
    const std::string& text = GetParam().text;
    std::string out = "[";
    qddash::appendJsonString(out, text);
    EXPECT_EQ(out, "[" + nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Texts of up to eight bytes are looked at byte by byte, longer ones a word
// at a time: each odd byte comes at both.
const Case cases[] = {
    {"empty", ""},
    {"plain, short", "a.b-c_1"},
    {"plain, several words", "qdcomp.LayerDepth/artifact-000001234"},
    {"blank and punctuation", " !#$%&'()*+,-./:;<=>?@[]^`{|}~"},
    {"DEL is copied", "a\x7F"},
    {"DEL in a word", "abcdefgh\x7Fijklmno"},
    {"quote, short", "a\"b"},
    {"quote in a word", "abcdefghijklm\"o"},
    {"backslash in a word", "abcdefgh\\ijklmno"},
    {"line break in a word", "abcdefghijk\nmnop"},
    {"other controls", std::string("\x01\x08\t\r\x0C\x1F\0z", 8) + "0123456789"},
    {"UTF-8 in a word", "abcdefg\xC3\xA9h\xE2\x82\xAC"},
    {"a lone continuation byte", "abcdefgh\x80ijklmnop"},
    {"a sequence cut short", "abcdefgh\xE2\x82"},
    {"a sequence broken by ASCII", "abcdefgh\xE2x\x82y"},
    {"a byte never in UTF-8", "\xFF\xFE"},
};

INSTANTIATE_TEST_SUITE_P(Texts, JsonString, testing::ValuesIn(cases));

} // namespace
