/*
 * Turns argv into a request: which command was named, and whether to run it, show help or show the
 * version. Commands are registered with add() first; parse() then looks at the word before any
 * command, finds the command, and answers help and version itself. What remains goes to the
 * command, which writes the values into its bound targets. Command lines refused here end in a
 * usage error.
 */
#include "dashboard/cli/CommandLine.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/text/MessageText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qddash {
namespace {

bool isHelp(const std::string& word)
{
    return word == "-h" || word == "--help";
}

bool isVersion(const std::string& word)
{
    return word == "-V" || word == "--version";
}

} // namespace

CommandLine::CommandLine(std::string program, std::string summary, std::string footer)
    : program_(std::move(program)), summary_(std::move(summary)), footer_(std::move(footer))
{
}

Command& CommandLine::add(std::string name, std::string summary)
{
    // A deque's emplace_back leaves the existing elements where they are, so references returned
    // earlier, and the pointers parse() hands out, survive later additions.
    return commands_.emplace_back(program_, std::move(name), std::move(summary));
}

CommandLine::Request CommandLine::parse(int argc, const char* const* argv) const
{
    // The minimum skips the program's name yet keeps the range valid when argc is 0; with or
    // without a name, an empty rest ends in the error for a missing command.
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    if (words.empty()) {
        throw DashboardError(
            ErrorCategory::Usage,
            fmt::format("a command is expected: {} ({} --help describes them)", listed(names(), "or"), program_));
    }
    const std::string& first = words.front();
    if (isHelp(first)) {
        return {Action::Help, nullptr};
    }
    if (isVersion(first)) {
        return {Action::Version, nullptr};
    }
    if (Command::isOptionWord(first)) {
        throw DashboardError(
            ErrorCategory::Usage,
            fmt::format("unknown option \"{}\"{} before the command; expected a command ({}), --help or "
                        "--version",
                        first, didYouMean(first, {"--help", "--version"}), listed(names(), "or")));
    }
    const auto command
        = std::find_if(commands_.begin(), commands_.end(), [&](const Command& c) { return c.getName() == first; });
    if (command == commands_.end()) {
        throw DashboardError(ErrorCategory::Usage,
                             fmt::format("unknown command \"{}\"{}; the commands are {}", first,
                                         didYouMean(first, names()), listed(names(), "and")));
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    // The words are scanned before any target is written, so help wins over mistakes that the
    // command would refuse: "run --bogus --help" shows the help of run. Words after "--" are left
    // for the command to read.
    for (const std::string& word : rest) {
        if (word == "--") {
            break;
        }
        if (isHelp(word)) {
            return {Action::Help, &*command};
        }
        if (isVersion(word)) {
            return {Action::Version, &*command};
        }
        if (word.rfind("--help=", 0) == 0 || word.rfind("--version=", 0) == 0) {
            throw DashboardError(ErrorCategory::Usage,
                                 fmt::format("{} takes no value", word.substr(0, word.find('='))));
        }
    }
    command->parse(rest);
    return {Action::Run, &*command};
}

std::vector<std::string> CommandLine::names() const
{
    std::vector<std::string> names;
    for (const Command& command : commands_) {
        names.push_back(command.getName());
    }
    return names;
}

} // namespace qddash
