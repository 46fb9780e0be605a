// page_codec_cases: writes, as one JSON object on standard output, cases of
// the page's compact encodings with what the C++ writers made of each, for
// the test that reads them back with the page's own decoders
// (tests/page/codec.test.mjs).

#include "dashboard/page/PageNumbers.hpp"
#include "dashboard/page/PageResultRows.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using qddash::NodeIndex;
using qddash::ResultValue;

constexpr NodeIndex none = qddash::noNode;

// A JSON value written by `write`.
template <typename Write>
json written(const Write& write)
{
    std::ostringstream out;
    write(out);
    return json::parse(out.str());
}

json numberCases()
{
    std::vector<std::vector<std::uint32_t>> lists = {
        {},
        {0},
        {31, 32, 33}, // one digit, then two
        {1023, 1024, 32767, 32768}, // two digits, then three, then four
        {UINT32_MAX - 1, UINT32_MAX, 0, 1U << 31U}, // seven digits, the largest
    };
    // Past the writer's chunk of 4088 characters.
    std::vector<std::uint32_t> many;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        many.push_back(i * 2654435761U);
    }
    lists.push_back(many);
    json cases = json::array();
    for (const auto& list : lists) {
        cases.push_back(
            {{"numbers", list}, {"encoded", written([&](std::ostream& out) { qddash::writePageNumbers(out, list); })}});
    }
    return cases;
}

json textCases()
{
    // Plain, empty, two and four bytes of UTF-8 (one and two UTF-16 units),
    // a byte that is not UTF-8 (read back as U+FFFD), markup.
    const std::vector<std::string> texts = {"plant", "", "Ventil\u00fc", "\U0001F6B0x", "a\xFF", "</script>", "\u202E"};
    const json object = written([&](std::ostream& out) {
        out << '{';
        qddash::writePageTexts(out, "id", texts.size(), [&](std::size_t i) { return texts[i]; });
        out << "\"end\":0}";
    });
    std::vector<std::string> expected = texts;
    expected[4] = "a\uFFFD";
    return {{"texts", expected}, {"encoded", object}};
}

json nodes(const std::vector<NodeIndex>& list)
{
    json out = json::array();
    for (const NodeIndex n : list) {
        out.push_back(n == none ? json(nullptr) : json(n));
    }
    return out;
}

json rowCases()
{
    struct Row {
        std::uint32_t metric;
        ResultValue value;
        std::vector<NodeIndex> artifacts;
        std::vector<NodeIndex> forArtifacts;
    };
    const std::vector<Row> rows = {
        {0, std::uint64_t {3}, {0, 1, 2}, {0}}, // for others than its own
        {1, std::uint64_t {0}, {4}, {4}}, // for its own
        {1, std::uint64_t {UINT32_MAX - 1}, {}, {7}}, // the largest value in the list
        {2, std::uint64_t {UINT32_MAX}, {none}, {none}}, // the first kept apart; the empty artifact
        {2, std::uint64_t {9007199254740993U}, {}, {}}, // beyond what a script's number holds
        {3, std::vector<std::uint64_t> {1, UINT64_MAX}, {5, none}, {}},
        {40, std::uint64_t {31}, {1U << 20U}, {2, 3}},
    };
    qddash::PageResultRows encoder;
    json input = json::array();
    for (const Row& r : rows) {
        encoder.add(r.metric, r.value, r.artifacts, r.forArtifacts);
        json value;
        if (const auto* count = std::get_if<std::uint64_t>(&r.value)) {
            value = std::to_string(*count);
        } else {
            value = json::array();
            for (const std::uint64_t v : std::get<std::vector<std::uint64_t>>(r.value)) {
                value.push_back(std::to_string(v));
            }
        }
        input.push_back({{"metric", r.metric},
                         {"value", value},
                         {"artifacts", nodes(r.artifacts)},
                         {"for", nodes(r.forArtifacts)}});
    }
    const json object = written([&](std::ostream& out) {
        out << '{';
        encoder.write(out);
        out << "\"end\":0}";
    });
    return {{"rows", input}, {"encoded", object}};
}

} // namespace

int main()
{
    std::cout << json {{"numbers", numberCases()}, {"texts", textCases()}, {"rows", rowCases()}}.dump() << "\n";
    return 0;
}
