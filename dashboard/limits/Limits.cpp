/*
 * Collects the limits that metrics must keep to, from JSON files and from ID=N options, and
 * answers lookups by metric. A file's text goes through an event reader that tracks its depth and
 * current keys, gathers limits in maps of its own and hands them over only after a read without a
 * fault, so a refused file changes nothing. Options land in separate maps that lookups ask first,
 * so files and options may be added in either order. Refusals are thrown as a DashboardError of
 * the Limits category.
 */
#include "dashboard/limits/Limits.hpp"

#include "dashboard/text/FaultList.hpp"
#include "dashboard/text/JsonInput.hpp"
#include "dashboard/text/SourcePositions.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace qddash {

namespace {

// A count written in decimal digits that fits 64 bits.
std::optional<std::uint64_t> countOf(const std::string& text)
{
    // Twenty digits is the length of the largest 64-bit count, so longer text is refused even when
    // it is only padded with zeros. Signs, spaces and an empty text are refused as well.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char digit : text) {
        const auto d = static_cast<std::uint64_t>(digit - '0');
        // Tests before multiplying, as unsigned arithmetic would wrap silently. After
        // 1844674407370955161 a last digit 5 still passes, since (UINT64_MAX - 5) / 10 is that
        // same number; a 6 makes the quotient one lower and the text is refused.
        if (value > (UINT64_MAX - d) / 10) {
            return std::nullopt;
        }
        value = value * 10 + d;
    }
    return value;
}

std::string quotedText(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* const wholeNumber = "expected a whole number from 0 to 18446744073709551615";
const char* const entryShape = "expected {\"max\": N} or {\"increase\": N} or both";

// Reads a limits file's events as the parser meets them, so that each
// error, a key given twice among them, names where it is, counted as the
// model's faults are.
class LimitsReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // The maxima read go to `max`, the increases to `increase`.
    LimitsReader(const std::string& text, const std::string& name, std::map<std::string, std::uint64_t>& max,
                 std::map<std::string, std::uint64_t>& increase)
        : text_(text), name_(name), max_(max), increase_(increase), input_(text.data(), text.size())
    {
    }

    void read()
    {
        // Comments are refused, and so is anything after the value. The result is dropped because
        // a fault leaves by fail()'s exception, not by a false return.
        nlohmann::detail::parser<nlohmann::json, JsonInput::Adapter>(JsonInput::Adapter(input_), nullptr, true, false)
            .sax_parse(this, true);
    }

    bool null() override { return value("null"); }
    bool boolean(bool val) override { return value(val ? "true" : "false"); }
    bool number_integer(number_integer_t val) override { return value(std::to_string(val)); }
    // Also gets whole numbers too large for 64 bits, such as 18446744073709551616, so they are
    // shown by their own text and not as a rounded double.
    bool number_float(number_float_t /*val*/, const string_t& text) override { return value(text); }
    bool string(string_t& val) override { return value(quotedText(val)); }
    bool binary(binary_t& /*val*/) override { return value("binary"); }

    bool number_unsigned(number_unsigned_t val) override
    {
        // Only inside an entry is a number a limit. key() lets nothing but "max" and "increase"
        // through, so the choice below needs no third case.
        if (depth_ != 2) {
            return value(std::to_string(val));
        }
        (key_ == "max" ? foundMax_ : foundIncrease_)[metric_] = val;
        return true;
    }

    bool start_object(std::size_t /*elements*/) override
    {
        if (depth_ == 2) {
            return value("an object");
        }
        ++depth_;
        limitsAt_.clear();
        return true;
    }

    bool key(string_t& val) override
    {
        const std::size_t at = input_.stringStart();
        if (depth_ == 1) {
            metric_ = val;
            metricAt_ = at;
            // Refused because the maps would otherwise merge the two entries: of {"a": {"max": 1},
            // "a": {"max": 2}} only the 2 would be left.
            if (const auto first = keys_.find(val); first != keys_.end()) {
                fail(at, "duplicate limit for " + quotedText(val) + " (the first at " + place(first->second) + ")");
            }
            keys_[val] = at;
            return true;
        }
        if (val != "max" && val != "increase") {
            fail(at,
                 quotedText(metric_) + ": unknown key " + quotedText(val)
                     + " (a limit has only \"max\" and \"increase\")");
        }
        if (const auto first = limitsAt_.find(val); first != limitsAt_.end()) {
            fail(at,
                 quotedText(metric_) + ": duplicate key " + quotedText(val) + " (the first at " + place(first->second)
                     + ")");
        }
        key_ = val;
        limitsAt_[val] = at;
        return true;
    }

    bool end_object() override
    {
        if (depth_ == 2 && limitsAt_.empty()) {
            fail(metricAt_, quotedText(metric_) + ": " + entryShape);
        }
        --depth_;
        return true;
    }

    bool start_array(std::size_t /*elements*/) override { return value("a list"); }
    bool end_array() override { return true; }

    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) override
    {
        // A number beyond what a double holds is a value like any other.
        constexpr int numberOverflow = 406;
        if (ex.id == numberOverflow) {
            return value(lastToken);
        }
        // The parser's own words, without its prefix and place.
        std::string message = ex.what();
        const std::size_t column = message.find("column ");
        const std::size_t words = message.find(": ", column == std::string::npos ? message.find("] ") : column);
        message = message.substr(words == std::string::npos ? 0 : words + 2);
        fail(input_.offsetOf(position), "not JSON: " + message);
    }

    // The limits read, once the whole text was.
    void keep() const
    {
        for (const auto& [metric, limit] : foundMax_) {
            max_[metric] = limit;
        }
        for (const auto& [metric, limit] : foundIncrease_) {
            increase_[metric] = limit;
        }
    }

private:
    // An event of a value: the limit of the entry being read, or a value
    // where none is expected.
    bool value(const std::string& shown)
    {
        // Each branch throws, so the bool result only lets the handlers return this call. The
        // depth tells which place to name: the start of the text, the metric's key, or the limit's
        // key, which key() stored just before the value came.
        if (depth_ == 0) {
            fail(0, "expected an object of limits, {\"ID\": {\"max\": N}}");
        }
        if (depth_ == 1) {
            fail(metricAt_, quotedText(metric_) + ": " + entryShape);
        }
        fail(limitsAt_.at(key_), quotedText(metric_) + "." + key_ + ": " + wholeNumber + ", not " + shown);
    }

    // LINE:COLUMN of the byte at `at`.
    std::string place(std::size_t at) const { return SourcePositions(text_).at(at).text(); }

    // Reading stops at the first fault.
    [[noreturn]] void fail(std::size_t at, const std::string& message) const
    {
        FaultList faults(name_);
        faults.add(at, [&] { return message; });
        throw DashboardError(ErrorCategory::Limits, faults.message(text_));
    }

    const std::string& text_;
    const std::string& name_;
    std::map<std::string, std::uint64_t>& max_;
    std::map<std::string, std::uint64_t>& increase_;
    std::map<std::string, std::uint64_t> foundMax_;
    std::map<std::string, std::uint64_t> foundIncrease_;
    JsonInput input_;
    // 0 outside the object, 1 among the metrics, 2 within an entry; start_object() lets it go no
    // higher.
    int depth_ = 0;
    std::string metric_;
    std::size_t metricAt_ = 0;
    // The entry's keys read so far, with where each is; the last of them.
    std::map<std::string, std::size_t> limitsAt_;
    std::string key_;
    std::map<std::string, std::size_t> keys_;
};

} // namespace

void Limits::addFile(const std::string& path)
{
    // Asked first because on some platforms opening a directory as a stream succeeds and only
    // reading it fails. With the error_code overload a path that does not exist throws nothing
    // here and is reported by the open below.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw DashboardError(ErrorCategory::Limits, path + ": cannot read the limits (" + std::strerror(EISDIR) + ")");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw DashboardError(ErrorCategory::Limits, path + ": cannot read the limits (" + std::strerror(errno) + ")");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw DashboardError(ErrorCategory::Limits, path + ": cannot read the limits (" + std::strerror(errno) + ")");
    }
    addFileText(text.str(), path);
}

void Limits::addFileText(const std::string& text, const std::string& name)
{
    // Only the file maps are handed over, so an option's limit for the same metric stays as it is.
    // Where two files limit one metric, the later one wins.
    LimitsReader reader(text, name, max_.fromFiles, increase_.fromFiles);
    reader.read();
    reader.keep();
}

void Limits::addOption(const std::string& option)
{
    addOption(option, "--max", max_);
}

void Limits::addIncreaseOption(const std::string& option)
{
    addOption(option, "--max-increase", increase_);
}

void Limits::addOption(const std::string& option, const char* name, Kind& kind)
{
    const std::string flag = std::string(name) + " ";
    // The first equals sign splits the option, so "a=b=3" has the metric "a" and the limit "b=3",
    // which countOf() refuses. An option that begins with the sign has no metric and is refused
    // here.
    const std::size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw DashboardError(ErrorCategory::Limits,
                             flag + quotedText(option) + ": expected ID=N, e.g. qdcomp.TELVARDecisions=10");
    }
    const std::string metric = option.substr(0, equals);
    const std::optional<std::uint64_t> limit = countOf(option.substr(equals + 1));
    if (!limit) {
        throw DashboardError(ErrorCategory::Limits,
                             flag + quotedText(option)
                                 + ": the limit must be a whole number from 0 to "
                                   "18446744073709551615");
    }
    // Looks only among this kind's options: a limit from a file may be replaced, and a metric may
    // have both a maximum and an increase.
    if (kind.fromOptions.count(metric) != 0) {
        throw DashboardError(ErrorCategory::Limits,
                             flag + quotedText(option) + ": " + quotedText(metric) + " already has a limit given by "
                                 + name);
    }
    kind.fromOptions[metric] = *limit;
}

bool Limits::empty() const
{
    return max_.fromFiles.empty() && max_.fromOptions.empty() && increase_.fromFiles.empty()
        && increase_.fromOptions.empty();
}

std::optional<std::uint64_t> Limits::Kind::find(const std::string& metric) const
{
    if (const auto option = fromOptions.find(metric); option != fromOptions.end()) {
        return option->second;
    }
    const auto file = fromFiles.find(metric);
    return file == fromFiles.end() ? std::nullopt : std::optional<std::uint64_t>(file->second);
}

std::optional<std::uint64_t> Limits::find(const std::string& metric) const
{
    return max_.find(metric);
}

std::optional<std::uint64_t> Limits::findIncrease(const std::string& metric) const
{
    return increase_.find(metric);
}

std::vector<std::string> Limits::getMetrics() const
{
    // The set gives the sorted order and drops repeats, as one metric may stand in all four maps.
    std::set<std::string> metrics;
    for (const Kind* kind : {&max_, &increase_}) {
        for (const auto* limits : {&kind->fromFiles, &kind->fromOptions}) {
            for (const auto& [metric, unused] : *limits) {
                metrics.insert(metric);
            }
        }
    }
    return {metrics.begin(), metrics.end()};
}

} // namespace qddash
