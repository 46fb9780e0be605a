/*
 * Parses LDAP-style filter text into a tree and evaluates that tree against service properties,
 * bundle headers or plain maps. The constructor runs the parser once; each match then walks the
 * finished tree, fetching attributes through a lookup function that hides which map is behind it.
 * A leaf picks its comparison by the type stored in the property, not by the look of the filter
 * text. A filter without a tree matches everything. Writing the tree back yields text that parses
 * to the same tree.
 */
#include "cppmicroservices/LDAPFilter.h"

#include "CoreBundleContext.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <list>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace cppmicroservices {

// One node of a parsed filter: an operator over child filters, or an item
// comparing one attribute.
class LDAPFilterData {
public:
    // And, Or and Not use `children`; the other operators use `attribute`, with `value` or `parts`
    // as their operand.
    enum class Op { And, Or, Not, Equal, Approx, GreaterEqual, LessEqual, Present, Substring };

    Op op = Op::And;
    std::string attribute;
    // The operand with its escapes already resolved; it stays empty for Present and Substring.
    std::string value;
    // For Substring: the texts between the wildcards; the first and the last
    // are empty when the value begins or ends with one.
    std::vector<std::string> parts;
    // Not has exactly one child, And and Or at least one; evaluate() and write() call front() for
    // Not without checking. A vector of the still incomplete class is allowed as a member since
    // C++17.
    std::vector<LDAPFilterData> children;
};

namespace {

using Op = LDAPFilterData::Op;
using Lookup = std::function<const Any*(const std::string&)>;

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters: std::tolower is undefined for a negative char other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(const std::string& text)
{
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    // base() of the reverse iterator points just past the last non-space character. For blank text
    // `first` is the end and `last` the beginning, so the comparison below yields an empty string.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

// Lower case without white space, for ~=.
std::string approximate(const std::string& text)
{
    std::string folded;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return folded;
}

// A recursive descent parser with one cursor, `at_`, which moves forward and never back. Each
// method starts where the previous one stopped, and errors leave as std::invalid_argument with the
// cursor's offset.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) { }

    // Accepts exactly one filter with optional white space around it; "(a=1)(b=2)" fails at offset
    // 5.
    LDAPFilterData parse()
    {
        LDAPFilterData filter = parseFilter();
        skipSpace();
        if (at_ != text_.size()) {
            fail("text after the end of the filter");
        }
        return filter;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::invalid_argument("LDAPFilter \"" + text_ + "\": " + what + " at offset " + std::to_string(at_));
    }

    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
            ++at_;
        }
    }

    // Skips white space before the character but not after it, so callers that look at the next
    // character must skip again themselves.
    void expect(char c)
    {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != c) {
            fail(std::string("'") + c + "' expected");
        }
        ++at_;
    }

    // Parses one parenthesised filter, calling itself for the children of &, | and !. For
    // "(&(a=1)(!(b=2)))" it returns And with two children: the Equal item for a, and a Not holding
    // the Equal item for b.
    LDAPFilterData parseFilter()
    {
        expect('(');
        skipSpace();
        if (at_ >= text_.size()) {
            fail("the filter ends early");
        }
        LDAPFilterData filter;
        const char c = text_[at_];
        if (c == '&' || c == '|') {
            ++at_;
            filter.op = c == '&' ? Op::And : Op::Or;
            skipSpace();
            // Stops at the first character that does not open another child; expect(')') below
            // then decides whether that character is legal.
            while (at_ < text_.size() && text_[at_] == '(') {
                filter.children.push_back(parseFilter());
                skipSpace();
            }
            if (filter.children.empty()) {
                fail(std::string("'") + c + "' needs at least one filter");
            }
        } else if (c == '!') {
            ++at_;
            filter.op = Op::Not;
            filter.children.push_back(parseFilter());
        } else {
            parseItem(filter);
        }
        expect(')');
        return filter;
    }

    // Reads "attribute operator value" up to, but not including, the closing parenthesis, which
    // parseFilter() consumes. The attribute is trimmed while the value keeps its spaces, so "( a =
    // b)" compares a with " b".
    void parseItem(LDAPFilterData& item)
    {
        const std::size_t begin = at_;
        while (at_ < text_.size() && std::string_view("=<>~()").find(text_[at_]) == std::string_view::npos) {
            ++at_;
        }
        item.attribute = trimmed(text_.substr(begin, at_ - begin));
        if (item.attribute.empty()) {
            fail("an attribute name is missing");
        }
        if (at_ >= text_.size() || text_[at_] == '(' || text_[at_] == ')') {
            fail("an operator (=, ~=, >=, <=) is missing");
        }
        // One of = < > ~ here, because the scan above stops at those or at a parenthesis, and
        // parentheses were just rejected. That is why the last alternative below can only be '<'.
        const char c = text_[at_];
        if (c == '=') {
            ++at_;
            item.op = Op::Equal;
        } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '=') {
            item.op = c == '~' ? Op::Approx : c == '>' ? Op::GreaterEqual : Op::LessEqual;
            at_ += 2;
        } else {
            fail("an operator (=, ~=, >=, <=) is missing");
        }
        bool wildcard = false;
        std::string part;
        while (at_ < text_.size() && text_[at_] != ')') {
            const char v = text_[at_++];
            if (v == '(') {
                fail("'(' in a value must be written \\(");
            }
            // A backslash makes the next character literal, whatever it is: `a\*b` is an Equal
            // test for "a*b", not a substring pattern.
            if (v == '\\') {
                if (at_ >= text_.size()) {
                    fail("the filter ends inside an escape");
                }
                part += text_[at_++];
            } else if (v == '*' && item.op == Op::Equal) {
                wildcard = true;
                item.parts.push_back(part);
                part.clear();
            } else {
                part += v;
            }
        }
        // The text after the last star, possibly empty. "a*b*" gives the parts "a", "b" and "", so
        // a wildcard value has at least two parts.
        item.parts.push_back(part);
        if (!wildcard) {
            item.value = part;
            item.parts.clear();
        } else if (item.parts.size() == 2 && item.parts[0].empty() && item.parts[1].empty()) {
            item.op = Op::Present;
            item.parts.clear();
        } else {
            item.op = Op::Substring;
        }
    }

    // Held by reference, so the parsed string must outlive the parser; the LDAPFilter constructor
    // uses the parser within a single expression.
    const std::string& text_;
    std::size_t at_ = 0;
};

// Anchors the first part at the start and the last at the end, and looks for the middle ones in
// between, in order. Needs at least two parts, as parseItem() ensures. Taking the leftmost hit for
// each middle part leaves the most room for the rest, so no backtracking is needed.
bool matchesSubstring(const std::vector<std::string>& parts, const std::string& text)
{
    if (text.compare(0, parts.front().size(), parts.front()) != 0) {
        return false;
    }
    std::size_t at = parts.front().size();
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        const std::size_t found = text.find(parts[i], at);
        if (found == std::string::npos) {
            return false;
        }
        at = found + parts[i].size();
    }
    const std::string& last = parts.back();
    // The size test keeps the last part from overlapping text already used: "ab*ba" does not match
    // "aba", because `at` is 2 and two more characters would need a length of 4.
    return text.size() >= at + last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
}

// Builds all comparisons from == and <, so these are the two operators T must have. Approx means
// plain equality here; compareText() handles the looser text form before it gets this far.
template <class T>
bool compareOrdered(const T& property, const T& wanted, Op op)
{
    switch (op) {
    case Op::Equal:
    case Op::Approx:
        return property == wanted;
    case Op::GreaterEqual:
        return !(property < wanted);
    case Op::LessEqual:
        return !(wanted < property);
    default:
        return false;
    }
}

// Ordering of text is by character, not by numeric value: the string property "10" is not >= "9",
// since '1' sorts before '9'.
bool compareText(const std::string& property, const LDAPFilterData& item)
{
    switch (item.op) {
    case Op::Substring:
        return matchesSubstring(item.parts, property);
    case Op::Approx:
        return approximate(property) == approximate(item.value);
    default:
        return compareOrdered(property, item.value, item.op);
    }
}

// Converts the filter's text to a number of the property's signedness and compares in the widest
// such type. Text that is empty, has trailing characters ("7x") or is out of range makes the
// comparison false instead of raising an error.
template <class Integer>
bool compareInteger(Integer property, const LDAPFilterData& item)
{
    const std::string text = trimmed(item.value);
    if (text.empty() || item.op == Op::Substring) {
        return false;
    }
    char* end = nullptr;
    // strtoll and strtoull set errno on overflow but do not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    if constexpr (std::is_signed_v<Integer>) {
        const long long wanted = std::strtoll(text.c_str(), &end, 10);
        return errno == 0 && *end == '\0' && compareOrdered<long long>(property, wanted, item.op);
    } else {
        const unsigned long long wanted = std::strtoull(text.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps the result, turning "-1" into the largest value,
        // so the sign is checked separately. It can be found at index 0 because the text is
        // trimmed.
        return errno == 0 && *end == '\0' && text[0] != '-'
            && compareOrdered<unsigned long long>(property, wanted, item.op);
    }
}

bool compareFloating(double property, const LDAPFilterData& item)
{
    const std::string text = trimmed(item.value);
    char* end = nullptr;
    const double wanted = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && item.op != Op::Substring && compareOrdered(property, wanted, item.op);
}

// Declared ahead because compareAnyOf() and compareValue() call each other.
bool compareValue(const Any& property, const LDAPFilterData& item);

// A multi-valued property matches when at least one element does; an empty container therefore
// never matches. Elements go back through compareValue(), so nested lists work as well.
template <class Container>
bool compareAnyOf(const Container& values, const LDAPFilterData& item)
{
    return std::any_of(values.begin(), values.end(), [&](const auto& value) { return compareValue(Any(value), item); });
}

// Tries the supported types one by one, since any_cast succeeds only on the exact stored type: a
// long is not found by a cast to int. A property of a type not listed here matches no comparison,
// though a presence test still succeeds in evaluate().
bool compareValue(const Any& property, const LDAPFilterData& item)
{
    if (const auto* text = any_cast<std::string>(&property)) {
        return compareText(*text, item);
    }
    if (const auto* flag = any_cast<bool>(&property)) {
        // Booleans have no order, so >= and <= are false, as is a substring test.
        return (item.op == Op::Equal || item.op == Op::Approx)
            && equalIgnoringCase(trimmed(item.value), *flag ? "true" : "false");
    }
    if (const auto* number = any_cast<int>(&property)) {
        return compareInteger(*number, item);
    }
    if (const auto* number = any_cast<long>(&property)) {
        return compareInteger(*number, item);
    }
    if (const auto* number = any_cast<long long>(&property)) {
        return compareInteger(*number, item);
    }
    if (const auto* number = any_cast<unsigned int>(&property)) {
        return compareInteger(*number, item);
    }
    if (const auto* number = any_cast<unsigned long>(&property)) {
        return compareInteger(*number, item);
    }
    if (const auto* number = any_cast<unsigned long long>(&property)) {
        return compareInteger(*number, item);
    }
    if (const auto* number = any_cast<double>(&property)) {
        return compareFloating(*number, item);
    }
    if (const auto* number = any_cast<float>(&property)) {
        return compareFloating(*number, item);
    }
    if (const auto* values = any_cast<std::vector<Any>>(&property)) {
        return compareAnyOf(*values, item);
    }
    if (const auto* values = any_cast<std::list<Any>>(&property)) {
        return compareAnyOf(*values, item);
    }
    if (const auto* values = any_cast<std::vector<std::string>>(&property)) {
        return compareAnyOf(*values, item);
    }
    return false;
}

// Walks the tree, stopping at the first child that settles an And or Or. An absent or empty
// property makes its item false, which a Not around it turns into true: "(!(a=1))" matches a map
// without a.
bool evaluate(const LDAPFilterData& filter, const Lookup& lookup)
{
    switch (filter.op) {
    case Op::And:
        return std::all_of(filter.children.begin(), filter.children.end(),
                           [&](const LDAPFilterData& child) { return evaluate(child, lookup); });
    case Op::Or:
        return std::any_of(filter.children.begin(), filter.children.end(),
                           [&](const LDAPFilterData& child) { return evaluate(child, lookup); });
    case Op::Not:
        return !evaluate(filter.children.front(), lookup);
    default:
        break;
    }
    const Any* property = lookup(filter.attribute);
    if (property == nullptr || property->Empty()) {
        return false;
    }
    return filter.op == Op::Present || compareValue(*property, filter);
}

// Returns a function that keeps a reference to `map` and hands out pointers into it, so neither
// may be used after the map changes or dies. An exact key wins; only when there is none, and case
// may be ignored, are all the entries scanned for the first one that fits.
template <class Map>
Lookup lookupIn(const Map& map, bool matchCase)
{
    return [&map, matchCase](const std::string& key) -> const Any* {
        const auto exact = map.find(key);
        if (exact != map.end()) {
            return &exact->second;
        }
        if (!matchCase) {
            for (const auto& [name, value] : map) {
                if (equalIgnoringCase(name, key)) {
                    return &value;
                }
            }
        }
        return nullptr;
    };
}

// Undoes the unescaping in parseItem(): the four characters that have a meaning inside a value get
// a backslash.
std::string escaped(const std::string& value)
{
    std::string text;
    for (const char c : value) {
        if (c == '(' || c == ')' || c == '*' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    return text;
}

// Appends the filter in its shortest form. Attributes need no escaping, as parseItem() ends a name
// at any operator character or parenthesis.
void write(const LDAPFilterData& filter, std::string& out)
{
    out += '(';
    switch (filter.op) {
    case Op::And:
    case Op::Or:
        out += filter.op == Op::And ? '&' : '|';
        for (const auto& child : filter.children) {
            write(child, out);
        }
        break;
    case Op::Not:
        out += '!';
        write(filter.children.front(), out);
        break;
    case Op::Present:
        out += filter.attribute + "=*";
        break;
    case Op::Substring:
        out += filter.attribute + "=";
        for (std::size_t i = 0; i < filter.parts.size(); ++i) {
            // A star goes before each part but the first, so "a", "b", "" becomes "a*b*" again.
            // Stars inside a part come out escaped and are not read as wildcards later.
            out += (i == 0 ? "" : "*") + escaped(filter.parts[i]);
        }
        break;
    default:
        out += filter.attribute
            + (filter.op == Op::Equal              ? "="
                   : filter.op == Op::Approx       ? "~="
                   : filter.op == Op::GreaterEqual ? ">="
                                                   : "<=")
            + escaped(filter.value);
        break;
    }
    out += ')';
}

} // namespace

// Leaves `d_` null, which the match methods treat as a filter that accepts everything.
LDAPFilter::LDAPFilter() = default;

// Throws std::invalid_argument if the text is not one complete filter, so a constructed filter has
// a valid tree.
LDAPFilter::LDAPFilter(const std::string& filter) : d_(std::make_shared<LDAPFilterData>(Parser(filter).parse()))
{
}

bool LDAPFilter::Match(const ServiceReferenceBase& reference) const
{
    if (!d_) {
        return true;
    }
    const auto& registration = reference.impl();
    if (!registration) {
        return false;
    }
    // Held through the whole evaluation because the lookup returns pointers into the properties.
    // Callers must not hold this std::mutex already, as it cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(registration->mutex);
    return evaluate(*d_, lookupIn(registration->properties, false));
}

bool LDAPFilter::Match(const Bundle& bundle) const
{
    // The lookup is created and used within one expression, so the headers it refers to last long
    // enough even if GetHeaders() returns a temporary.
    return !d_ || (bundle && evaluate(*d_, lookupIn(bundle.GetHeaders(), false)));
}

bool LDAPFilter::Match(const AnyMap& dictionary) const
{
    return !d_ || evaluate(*d_, lookupIn(dictionary, false));
}

// Unlike Match(), finds an attribute only through the map's own find(), without the scan that
// ignores case.
bool LDAPFilter::MatchCase(const AnyMap& dictionary) const
{
    return !d_ || evaluate(*d_, lookupIn(dictionary, true));
}

// Returns a normalised form, not the original text: "( & (a=1) )" comes back as "(&(a=1))". A
// filter without a tree gives an empty string.
std::string LDAPFilter::ToString() const
{
    std::string text;
    if (d_) {
        write(*d_, text);
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const LDAPFilter& filter)
{
    return os << filter.ToString();
}

} // namespace cppmicroservices
