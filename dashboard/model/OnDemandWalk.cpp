#include "dashboard/model/OnDemandWalk.hpp"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qddash {
namespace {

namespace od = simdjson::ondemand;

static_assert(ModelText::padding >= simdjson::SIMDJSON_PADDING);

// The fuzzer builds with small windows, so that short inputs are read in
// pieces too.
#ifndef QD_MODEL_WINDOW_BYTES
#define QD_MODEL_WINDOW_BYTES (std::size_t {1} << 20U)
#endif
constexpr std::size_t windowBytes = QD_MODEL_WINDOW_BYTES;

// Thrown where the text is found not to be JSON.
struct NotJson { };

void check(simdjson::error_code error)
{
    if (error != simdjson::SUCCESS) {
        throw NotJson {};
    }
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether `token` is a JSON number, by the grammar.
bool isNumber(std::string_view token)
{
    std::size_t i = 0;
    const std::size_t n = token.size();
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < n && isDigit(token[i])) {
            ++i;
        }
        return i > start;
    };
    if (i < n && token[i] == '-') {
        ++i;
    }
    if (i < n && token[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < n && token[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == n;
}

// A top-level array given to the parser in windows: its brackets and the
// commas that end each window but the last.
struct Split {
    std::size_t open;
    std::size_t close;
    std::vector<std::size_t> commas;
    // Where the array's brackets stand in the copy without its contents.
    std::size_t copyOpen = 0;
};

// The arrays at the top level of an object document whose contents are
// longer than a window, found by a scan that knows strings and nesting. On
// a text that is not JSON the scan may find anything; the parser then
// refuses a window or the copy, as the text cannot be JSON when each piece
// is.
std::vector<Split> findSplits(const char* text, std::size_t size)
{
    std::vector<Split> splits;
    std::size_t i = 0;
    while (i < size && isSpace(text[i])) {
        ++i;
    }
    if (i == size || text[i] != '{') {
        return splits;
    }
    std::size_t depth = 0;
    Split current {};
    bool inArray = false;
    std::size_t last = 0;
    for (; i < size; ++i) {
        const char c = text[i];
        if (c == '"') {
            // To the quote that no odd run of backslashes escapes.
            for (;;) {
                const void* quote = std::memchr(text + i + 1, '"', size - i - 1);
                if (quote == nullptr) {
                    return {};
                }
                i = static_cast<std::size_t>(static_cast<const char*>(quote) - text);
                std::size_t backslashes = 0;
                while (text[i - 1 - backslashes] == '\\') {
                    ++backslashes;
                }
                if (backslashes % 2 == 0) {
                    break;
                }
            }
        } else if (c == '{' || c == '[') {
            ++depth;
            if (depth == 2 && c == '[') {
                current = Split {i, 0, {}};
                inArray = true;
                last = i;
            }
        } else if (c == '}' || c == ']') {
            if (depth == 2 && inArray) {
                inArray = false;
                if (c == ']' && !current.commas.empty()) {
                    current.close = i;
                    splits.push_back(current);
                }
            }
            if (depth == 0) {
                return {};
            }
            if (--depth == 0) {
                break;
            }
        } else if (c == ',' && depth == 2 && inArray && i - last >= windowBytes) {
            current.commas.push_back(i);
            last = i;
        }
    }
    return splits;
}

class Walker {
public:
    Walker(ModelText& text, ModelBuilder& builder) : text_(text), builder_(builder) { }

    bool run()
    {
        splits_ = findSplits(text_.data(), text_.size());
        const char* base = text_.data();
        std::size_t size = text_.size();
        std::size_t allocated = size + ModelText::padding;
        if (!splits_.empty()) {
            makeCopy();
            base = copy_.get();
            size = copySize_;
            allocated = copySize_ + ModelText::padding;
        }
        try {
            od::document doc;
            check(top_.iterate(base, size, allocated).get(doc));
            od::value root;
            check(doc.get_value().get(root));
            inCopy_ = !splits_.empty();
            visit(root);
            // Nothing may follow the document's value.
            if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
                return false;
            }
        } catch (const NotJson&) {
            return false;
        }
        return true;
    }

private:
    // The text without the split arrays' contents.
    void makeCopy()
    {
        std::size_t removed = 0;
        for (const Split& s : splits_) {
            removed += s.close - s.open - 1;
        }
        copySize_ = text_.size() - removed;
        copy_.reset(new char[copySize_ + ModelText::padding]);
        std::memset(copy_.get() + copySize_, ' ', ModelText::padding);
        std::size_t from = 0;
        std::size_t to = 0;
        for (Split& s : splits_) {
            std::memcpy(copy_.get() + to, text_.data() + from, s.open + 1 - from);
            to += s.open + 1 - from;
            s.copyOpen = to - 1;
            from = s.close;
        }
        std::memcpy(copy_.get() + to, text_.data() + from, text_.size() - from);
    }

    std::size_t offsetOf(const char* p) const
    {
        if (!inCopy_) {
            return static_cast<std::size_t>(p - text_.data());
        }
        std::size_t offset = static_cast<std::size_t>(p - copy_.get());
        const std::size_t inCopy = offset;
        for (const Split& s : splits_) {
            if (inCopy > s.copyOpen) {
                offset += s.close - s.open - 1;
            }
        }
        return offset;
    }

    const Split* splitAt(const char* p) const
    {
        if (!inCopy_) {
            return nullptr;
        }
        const std::size_t at = static_cast<std::size_t>(p - copy_.get());
        for (const Split& s : splits_) {
            if (s.copyOpen == at) {
                return &s;
            }
        }
        return nullptr;
    }

    void visit(od::value value)
    {
        od::json_type type {};
        check(value.type().get(type));
        const std::string_view token = value.raw_json_token();
        const std::size_t offset = offsetOf(token.data());
        switch (type) {
        case od::json_type::object: {
            od::object object;
            check(value.get_object().get(object));
            builder_.startObject(offset);
            stopIfTooDeep();
            for (auto element : object) {
                od::field field;
                check(std::move(element).get(field));
                // The key's raw text is gone once it is unescaped.
                const std::size_t keyOffset = offsetOf(field.key().raw() - 1);
                std::string_view key;
                check(field.unescaped_key().get(key));
                builder_.key(key, keyOffset);
                visit(field.value());
            }
            builder_.endObject();
            return;
        }
        case od::json_type::array: {
            od::array array;
            check(value.get_array().get(array));
            const Split* split = splitAt(token.data());
            builder_.startArray(split != nullptr ? split->open : offset);
            stopIfTooDeep();
            if (split != nullptr) {
                walkWindows(*split);
            }
            for (auto element : array) {
                if (split != nullptr) {
                    throw NotJson {};
                }
                check(element.error());
                visit(element.value_unsafe());
            }
            builder_.endArray();
            return;
        }
        case od::json_type::string: {
            std::string_view text;
            check(value.get_string().get(text));
            builder_.string(text, offset);
            return;
        }
        case od::json_type::number:
            number(token, offset);
            return;
        case od::json_type::boolean: {
            bool b = false;
            check(value.get_bool().get(b));
            builder_.boolean(b, offset);
            return;
        }
        case od::json_type::null: {
            bool isNull = false;
            check(value.is_null().get(isNull));
            if (!isNull) {
                throw NotJson {};
            }
            builder_.null(offset);
            return;
        }
        }
    }

    // The lexer's walk, which reads without recursion, then names the fault.
    void stopIfTooDeep() const
    {
        if (builder_.isTooDeep()) {
            throw NotJson {};
        }
    }

    // A number as the lexer that words the faults would take it: unsigned
    // when it is a whole number without sign that fits 64 bits, out of range
    // when it is too large for a double.
    void number(std::string_view token, std::size_t offset)
    {
        while (!token.empty() && isSpace(token.back())) {
            token.remove_suffix(1);
        }
        if (!isNumber(token)) {
            throw NotJson {};
        }
        if (token.find_first_of("-.eE") == std::string_view::npos) {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
            if (error == std::errc {} && end == token.data() + token.size()) {
                builder_.numberUnsigned(value, offset);
                return;
            }
        }
        if (!std::isfinite(std::strtod(std::string(token).c_str(), nullptr))) {
            builder_.numberOutOfRange(offset);
            return;
        }
        builder_.numberOther(token, offset);
    }

    // The split array's elements, window by window, each read as an array
    // of its own.
    void walkWindows(const Split& split)
    {
        const bool wasInCopy = inCopy_;
        inCopy_ = false;
        std::size_t from = split.open;
        for (std::size_t w = 0; w <= split.commas.size(); ++w) {
            const std::size_t to = w < split.commas.size() ? split.commas[w] : split.close;
            walkWindow(from, to);
            from = to;
        }
        inCopy_ = wasInCopy;
    }

    void walkWindow(std::size_t from, std::size_t to)
    {
        char* text = text_.data();
        // The window's ends are set to brackets while it is read.
        struct Restore {
            char* first;
            char* last;
            char firstWas;
            char lastWas;
            ~Restore()
            {
                *first = firstWas;
                *last = lastWas;
            }
        } restore {text + from, text + to, text[from], text[to]};
        text[from] = '[';
        text[to] = ']';
        od::document doc;
        check(window_.iterate(text + from, to - from + 1, text_.size() + ModelText::padding - from).get(doc));
        od::array array;
        check(doc.get_array().get(array));
        std::size_t count = 0;
        for (auto element : array) {
            check(element.error());
            visit(element.value_unsafe());
            ++count;
        }
        // An empty window would be two commas in a row.
        if (count == 0 || doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
            throw NotJson {};
        }
    }

    ModelText& text_;
    ModelBuilder& builder_;
    std::vector<Split> splits_;
    std::unique_ptr<char[]> copy_;
    std::size_t copySize_ = 0;
    bool inCopy_ = false;
    od::parser top_;
    od::parser window_;
};

} // namespace

bool walkOnDemand(ModelText& text, ModelBuilder& builder)
{
    return Walker(text, builder).run();
}

} // namespace qddash
