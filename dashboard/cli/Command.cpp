/*
 * Describes one command's options and arguments, then fills the caller's variables from its
 * command-line words. The chained builder calls come first: option, flag and repeatable each
 * append an entry, and required, oneOf, needs and mayBeEmpty change the entry appended last. parse
 * then walks the words once, writing option values through the registered pointers and counting
 * the uses of each option. Arguments are gathered during the walk and stored after it, and check
 * judges the counts at the end. The user's mistakes are thrown as DashboardError with the category
 * Usage.
 */
#include "dashboard/cli/Command.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/text/MessageText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace qddash {

Command::Command(std::string program, std::string name, std::string summary)
    : program_(std::move(program)), name_(std::move(name)), summary_(std::move(summary))
{
}

// The target is kept as a pointer, so it must outlive every parse. An entry gets one of value,
// flag and values, and parsing picks its behaviour by which of them is set.
Command& Command::option(std::string name, std::string valueName, std::string what, std::string help,
                         std::string& target)
{
    add(std::move(name), std::move(valueName), std::move(what), std::move(help)).value = &target;
    return *this;
}

Command& Command::flag(std::string name, std::string what, std::string help, bool& target)
{
    add(std::move(name), "", std::move(what), std::move(help)).flag = &target;
    return *this;
}

Command& Command::repeatable(std::string name, std::string valueName, std::string what, std::string help,
                             std::vector<std::string>& target)
{
    add(std::move(name), std::move(valueName), std::move(what), std::move(help)).values = &target;
    return *this;
}

Command& Command::required()
{
    last().required = true;
    return *this;
}

Command& Command::oneOf(std::vector<std::string> choices)
{
    last().choices = std::move(choices);
    return *this;
}

// The other option may be registered later, since its name is looked up only in check.
Command& Command::needs(std::string other)
{
    last().needs = std::move(other);
    return *this;
}

Command& Command::mayBeEmpty()
{
    last().mayBeEmpty = true;
    return *this;
}

// Shares the usage texts and the limit with argument, so a command uses one or the other.
Command& Command::arguments(std::string usage, std::string what, std::string help, std::size_t most,
                            std::vector<std::string>& target)
{
    argumentsUsage_ = std::move(usage);
    argumentsWhat_ = std::move(what);
    argumentsHelp_ = std::move(help);
    mostArguments_ = most;
    arguments_ = &target;
    return *this;
}

Command& Command::argument(std::string usage, std::string what, std::string help, std::string& target)
{
    argumentsUsage_ = std::move(usage);
    argumentsWhat_ = std::move(what);
    argumentsHelp_ = std::move(help);
    mostArguments_ = 1;
    argument_ = &target;
    return *this;
}

// Matches the whole name exactly; the pointer leads into options_ and is null for an unknown name.
const Command::Option* Command::findOption(const std::string& name) const
{
    const auto found
        = std::find_if(options_.begin(), options_.end(), [&](const Option& option) { return option.name == name; });
    return found == options_.end() ? nullptr : &*found;
}

// Targets are written as the words are read, so those set before an error keep their new values
// when it is thrown.
void Command::parse(const std::vector<std::string>& words) const
{
    // Slot i belongs to options_[i]. The index is recovered by subtracting options_.data() from an
    // entry's address, so entries must be passed by reference, never as copies.
    std::vector<std::size_t> counts(options_.size(), 0);
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || !isOptionWord(word)) {
            arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" splits: "--name=a=b" gives the name "--name" and the value "a=b".
        // Without one, npos makes substr take the whole word.
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const Option* option = findOption(name);
        if (option == nullptr) {
            std::vector<std::string> known;
            for (const Option& o : options_) {
                known.push_back(o.name);
            }
            known.insert(known.end(), {"--help", "--version"});
            throw DashboardError(ErrorCategory::Usage,
                                 fmt::format("{} has no option \"{}\"{}; {} {} --help lists its options", name_, name,
                                             didYouMean(name, known), program_, name_));
        }
        if (option->flag != nullptr) {
            if (equals != std::string::npos) {
                throw DashboardError(ErrorCategory::Usage, fmt::format("{} takes no value", name));
            }
            *option->flag = true;
            ++counts[static_cast<std::size_t>(option - options_.data())];
        } else if (equals != std::string::npos) {
            take(*option, word.substr(equals + 1), counts);
        } else if (i + 1 < words.size() && !isOptionWord(words[i + 1])) {
            // A following word that looks like an option is not taken as the value; such a value
            // has to be joined with "=". The increment keeps the loop from reading the value
            // again.
            take(*option, words[++i], counts);
        } else {
            throw DashboardError(ErrorCategory::Usage,
                                 fmt::format("{} needs a value: {}, {}", name, option->valueName, option->what));
        }
    }
    // The message names the first argument over the limit: with a limit of 1 and the arguments a,
    // b, c, index 1 gives b.
    if (arguments.size() > mostArguments_) {
        throw DashboardError(ErrorCategory::Usage,
                             mostArguments_ == 0 ? fmt::format("unexpected argument \"{}\"; {} takes no arguments",
                                                               arguments.front(), name_)
                                                 : fmt::format("unexpected argument \"{}\"; {} takes {} and options",
                                                               arguments[mostArguments_], name_, argumentsUsage_));
    }
    for (const std::string& argument : arguments) {
        if (argument.empty()) {
            throw DashboardError(ErrorCategory::Usage,
                                 fmt::format("an empty argument; {} expects {}", name_, argumentsWhat_));
        }
    }
    // Without arguments a single target keeps its earlier value, whereas a list target is replaced
    // by the empty list.
    if (argument_ != nullptr && !arguments.empty()) {
        *argument_ = arguments.front();
    } else if (arguments_ != nullptr) {
        *arguments_ = std::move(arguments);
    }
    check(counts);
}

// The reference is good only until the next append, which may move the entries.
Command::Option& Command::add(std::string name, std::string valueName, std::string what, std::string help)
{
    Option& option = options_.emplace_back();
    option.name = std::move(name);
    option.valueName = std::move(valueName);
    option.what = std::move(what);
    option.help = std::move(help);
    return option;
}

Command::Option& Command::last()
{
    // A modifier called before any option is a programming mistake, hence logic_error and not a
    // Usage error.
    if (options_.empty()) {
        throw std::logic_error("Command: no option to set");
    }
    return options_.back();
}

// Checks the value before storing it. An empty value that mayBeEmpty lets through must still be
// among the choices, if there are any.
void Command::take(const Option& option, const std::string& value, std::vector<std::size_t>& counts) const
{
    if (value.empty() && !option.mayBeEmpty) {
        throw DashboardError(
            ErrorCategory::Usage,
            fmt::format("{} is given an empty value; expected {}, {}", option.name, option.valueName, option.what));
    }
    if (!option.choices.empty()
        && std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
        throw DashboardError(ErrorCategory::Usage,
                             fmt::format("{} \"{}\": expected {}{}", option.name, value, listed(option.choices, "or"),
                                         didYouMean(value, option.choices)));
    }
    std::size_t& count = counts[static_cast<std::size_t>(&option - options_.data())];
    if (option.value != nullptr) {
        // For "--x=1 --x=2" the first use raises the count to 1, so the second throws and the
        // target keeps "1".
        if (count != 0) {
            throw DashboardError(ErrorCategory::Usage,
                                 fmt::format("{} is given twice; it takes one value", option.name));
        }
        *option.value = value;
    } else {
        option.values->push_back(value);
    }
    ++count;
}

// Runs after all words are read, because a needed option may follow the one that needs it. The
// need is one-way: if A needs B, A alone throws but B alone passes.
void Command::check(const std::vector<std::size_t>& counts) const
{
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const Option& option = options_[i];
        if (option.required && counts[i] == 0) {
            throw DashboardError(ErrorCategory::Usage,
                                 fmt::format("{} needs {} {}, {}", name_, option.name, option.valueName, option.what));
        }
        if (!option.needs.empty() && counts[i] != 0) {
            const Option* other = findOption(option.needs);
            if (other != nullptr && counts[static_cast<std::size_t>(other - options_.data())] == 0) {
                throw DashboardError(ErrorCategory::Usage,
                                     fmt::format("{} needs {} as well", option.name, option.needs));
            }
        }
    }
}

} // namespace qddash
