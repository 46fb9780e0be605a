#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// One command of the program (`run`, `diff`, ...): its options and its
// arguments, each bound to the variable that takes its value. Values are
// texts; what they mean is for the command to judge. The builders apply to
// the option added last.
class Command {
public:
    struct Option {
        std::string name;
        // "FILE", "table|json|csv": how help and messages show the value.
        std::string valueName;
        // What the value is, for messages: "the picture's file".
        std::string what;
        std::string help;
        std::vector<std::string> choices;
        std::string needs;
        bool required = false;
        bool mayBeEmpty = false;
        // One of the three is set: a value given at most once, one per use,
        // or a flag, which takes no value and is set when given.
        std::string* value = nullptr;
        std::vector<std::string>* values = nullptr;
        bool* flag = nullptr;
    };

    // `program` is the name of the program the command belongs to.
    Command(std::string program, std::string name, std::string summary);

    // An option with one value, given at most once.
    Command& option(std::string name, std::string valueName, std::string what, std::string help, std::string& target);
    // An option with one value each time it is given.
    Command& repeatable(std::string name, std::string valueName, std::string what, std::string help,
                        std::vector<std::string>& target);
    // An option without a value that sets `target` when given.
    Command& flag(std::string name, std::string what, std::string help, bool& target);
    Command& required();
    Command& oneOf(std::vector<std::string> choices);
    // The option is refused without `other`.
    Command& needs(std::string other);
    Command& mayBeEmpty();

    // The words after the options, `most` of them at most: `usage` shows
    // them ("[MODEL]"), `what` names them in messages ("one model").
    Command& arguments(std::string usage, std::string what, std::string help, std::size_t most,
                       std::vector<std::string>& target);
    // At most one word, into `target`.
    Command& argument(std::string usage, std::string what, std::string help, std::string& target);

    const std::string& getName() const { return name_; }
    const std::string& getSummary() const { return summary_; }
    const std::vector<Option>& getOptions() const { return options_; }
    const std::string& getArgumentsUsage() const { return argumentsUsage_; }
    const std::string& getArgumentsHelp() const { return argumentsHelp_; }

    // Whether `word` is an option ("--store", "-h", "--"), not a value: "-"
    // alone is a value (standard input), and so is a negative number.
    static bool isOptionWord(std::string_view word)
    {
        return word.size() > 1 && word[0] == '-' && (word[1] < '0' || word[1] > '9');
    }

    // The option called `name` ("--store"); null when there is none.
    const Option* findOption(const std::string& name) const;

    // Reads `words`, the command line after the command's name, into the
    // targets. Help and version are the caller's. Throws a usage error.
    void parse(const std::vector<std::string>& words) const;

private:
    Option& add(std::string name, std::string valueName, std::string what, std::string help);
    Option& last();
    void take(const Option& option, const std::string& value, std::vector<std::size_t>& counts) const;
    void check(const std::vector<std::size_t>& counts) const;

    std::string program_;
    std::string name_;
    std::string summary_;
    std::vector<Option> options_;
    std::string argumentsUsage_;
    std::string argumentsWhat_;
    std::string argumentsHelp_;
    std::size_t mostArguments_ = 0;
    std::string* argument_ = nullptr;
    std::vector<std::string>* arguments_ = nullptr;
};

} // namespace qddash
