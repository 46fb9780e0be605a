#include "dashboard/model/LexedWalk.hpp"

#include "dashboard/text/JsonInput.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace qddash {
namespace {

using Json = nlohmann::json;

// The parser's events, each given to the builder with where its token starts.
class Events {
public:
    Events(ModelBuilder& builder, FaultList& faults, const JsonInput& input)
        : builder_(builder), faults_(faults), input_(input)
    {
    }

    bool null()
    {
        builder_.null(input_.scalarStart());
        return true;
    }

    bool boolean(bool value)
    {
        builder_.boolean(value, input_.scalarStart());
        return true;
    }

    bool number_integer(std::int64_t value)
    {
        builder_.numberOther(std::to_string(value), input_.scalarStart());
        return true;
    }

    bool number_unsigned(std::uint64_t value)
    {
        builder_.numberUnsigned(value, input_.scalarStart());
        return true;
    }

    bool number_float(double /*value*/, const std::string& text)
    {
        builder_.numberOther(text, input_.scalarStart());
        return true;
    }

    bool binary(Json::binary_t& /*value*/)
    {
        builder_.null(input_.scalarStart());
        return true;
    }

    bool string(std::string& value)
    {
        builder_.string(value, input_.stringStart());
        return true;
    }

    bool start_object(std::size_t /*size*/)
    {
        builder_.startObject(input_.lastOffset());
        return !builder_.isTooDeep();
    }

    bool key(std::string& name)
    {
        builder_.key(name, input_.stringStart());
        return true;
    }

    bool end_object()
    {
        builder_.endObject();
        return true;
    }

    bool start_array(std::size_t /*size*/)
    {
        builder_.startArray(input_.lastOffset());
        return !builder_.isTooDeep();
    }

    bool end_array()
    {
        builder_.endArray();
        return true;
    }

    bool parse_error(std::size_t count, const std::string& lastToken, const nlohmann::detail::exception& e)
    {
        if (e.id == outOfRangeNumber) {
            // A number too large for any numeric type, where a value would
            // stand: the parser stops there too.
            builder_.numberOutOfRange(input_.scalarStart());
        } else if (!failNul()) {
            faults_.addLast(input_.offsetOf(count), syntaxMessage(e.what(), lastToken));
        }
        return false;
    }

    // After the parse: what it may have taken for the end of the text.
    void finish() { failNul(); }

private:
    // nlohmann's id of "number overflow".
    static constexpr int outOfRangeNumber = 406;

    bool failNul()
    {
        if (input_.getNul()) {
            faults_.addLast(*input_.getNul(), "syntax error - a NUL byte outside a string");
            return true;
        }
        return false;
    }

    // The parser's text, "[json.exception...] parse error at line L, column
    // C: what", as "what" alone (the lexer counts lines differently), with
    // what it last read shortened to its end, where the fault is.
    static std::string syntaxMessage(std::string_view what, const std::string& lastToken)
    {
        // Views, not copies: with a long token the text is as long.
        const std::size_t at = what.find("column ");
        const std::size_t colon = at == std::string_view::npos ? std::string_view::npos : what.find(": ", at);
        if (colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
        const std::string_view lastRead = "; last read: '";
        const std::size_t read = what.find(lastRead);
        const std::size_t token = read + lastRead.size();
        if (read == std::string_view::npos || lastToken.size() <= JsonPath::maxQuoted
            || what.compare(token, lastToken.size(), lastToken) != 0) {
            return std::string(what);
        }
        std::size_t keep = lastToken.size() - (JsonPath::maxQuoted - 16);
        while (keep < lastToken.size() && (static_cast<unsigned char>(lastToken[keep]) & 0xC0U) == 0x80U) {
            ++keep;
        }
        std::string message(what.substr(0, token));
        message += "...";
        message.append(lastToken, keep);
        message += what.substr(token + lastToken.size());
        return message;
    }

    ModelBuilder& builder_;
    FaultList& faults_;
    const JsonInput& input_;
};

} // namespace

bool walkLexed(const ModelText& text, ModelBuilder& builder, FaultList& faults)
{
    JsonInput input(text.data(), text.size());
    Events events(builder, faults, input);
    // Comments are not JSON; a text must end after its value.
    if (!nlohmann::detail::parser<Json, JsonInput::Adapter>(JsonInput::Adapter(input), nullptr, true, false)
             .sax_parse(&events, true)) {
        return false;
    }
    events.finish();
    return !faults.hasLast();
}

} // namespace qddash
