/*
 * Builds the help texts of the program and of a single command from what CommandLine and Command
 * hold. Both functions collect name and description pairs as Rows and let section() align them,
 * which in turn uses wrapped() to break the descriptions. The texts are returned, not printed.
 */
#include "dashboard/cli/CommandHelp.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace qddash {
namespace {

constexpr std::size_t width = 100;

using Rows = std::vector<std::pair<std::string, std::string>>;

// `text` broken at blanks into lines of at most `width` columns, the lines
// after the first indented by `indent`.
std::string wrapped(const std::string& text, std::size_t indent)
{
    std::string out;
    std::size_t column = indent;
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last word find() returns npos, which min() cuts to the text's end; `at` then
        // lands past the size and ends the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        // The extra 1 is the blank before the word: at column 95 a word of 4 ends at 100 and
        // stays, one of 5 would reach 101 and moves down. The first word of a line is never moved,
        // so one longer than the line runs over the width.
        if (column > indent && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        at = end + 1;
    }
    return out;
}

// A heading and its rows, each a name and its description aligned in two
// columns.
std::string section(const std::string& heading, const Rows& rows)
{
    std::size_t names = 0;
    for (const auto& row : rows) {
        names = std::max(names, row.first.size());
    }
    std::string out = "\n" + heading + ":\n";
    for (const auto& [name, description] : rows) {
        // Two blanks before the names and at least two after the longest. With "-V, --version"
        // (13) as the longest the descriptions start at column 17, and "-h, --help" (10) is
        // followed by 5 blanks.
        const std::size_t indent = 2 + names + 2;
        out += "  " + name + std::string(names - name.size() + 2, ' ') + wrapped(description, indent) + "\n";
    }
    return out;
}

const Rows& helpAndVersion()
{
    static const Rows rows = {{"-h, --help", "Print this help and exit."},
                              {"-V, --version", "Print the program's name and version and exit."}};
    return rows;
}

} // namespace

std::string programHelp(const CommandLine& line)
{
    std::string out = "Usage: " + line.getProgram() + " COMMAND [OPTIONS]\n\n" + wrapped(line.getSummary(), 0) + "\n";
    Rows commands;
    for (const Command& command : line.getCommands()) {
        commands.emplace_back(command.getName(), command.getSummary());
    }
    out += section("Commands", commands);
    // A copy, so the new wording of the first row does not reach the shared rows that
    // commandHelp() uses.
    Rows options = helpAndVersion();
    options.front().second = "Print this help and exit; every command has its own (COMMAND --help).";
    out += section("Options", options);
    return out + "\n" + wrapped(line.getFooter(), 0) + "\n";
}

std::string commandHelp(const CommandLine& line, const Command& command)
{
    const std::string& arguments = command.getArgumentsUsage();
    std::string out = "Usage: " + line.getProgram() + " " + command.getName() + " [OPTIONS]"
        + (arguments.empty() ? "" : " " + arguments) + "\n\n" + wrapped(command.getSummary(), 0) + "\n";
    if (!arguments.empty()) {
        std::string names = arguments;
        names.erase(std::remove_if(names.begin(), names.end(), [](char c) { return c == '[' || c == ']'; }),
                    names.end());
        out += section("Arguments", {{names, command.getArgumentsHelp()}});
    }
    Rows options;
    for (const Command::Option& option : command.getOptions()) {
        // "The page to write (required)."
        std::string description = option.help;
        // An option that is both required and needs another shows only "(required)".
        const std::string note = option.required ? " (required)"
            : option.needs.empty()               ? ""
                                                 : " (needs " + option.needs + ")";
        // The note goes before a closing full stop, or at the end if there is none. The help must
        // not be empty, because back() reads its last character.
        description.insert(description.size() - (description.back() == '.' ? 1 : 0), note);
        options.emplace_back(option.name + (option.valueName.empty() ? "" : " " + option.valueName), description);
    }
    const Rows& common = helpAndVersion();
    options.insert(options.end(), common.begin(), common.end());
    return out + section("Options", options);
}

} // namespace qddash
