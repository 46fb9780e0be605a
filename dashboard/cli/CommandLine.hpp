#pragma once

#include "dashboard/cli/Command.hpp"

#include <deque>
#include <string>
#include <vector>

namespace qddash {

// The program's command line: a command word, then that command's options
// and arguments. -h/--help and -V/--version stand before the command or
// anywhere after it.
class CommandLine {
public:
    enum class Action { Run, Help, Version };

    struct Request {
        Action action = Action::Run;
        // The command; null for the program's own help and version.
        const Command* command = nullptr;
    };

    // `footer` closes the program's help.
    CommandLine(std::string program, std::string summary, std::string footer);

    // A command, kept where it is for as long as this object lives.
    Command& add(std::string name, std::string summary);

    // What `argv` asks for, its values in the commands' targets. Throws
    // a usage error.
    Request parse(int argc, const char* const* argv) const;

    const std::string& getProgram() const { return program_; }
    const std::string& getSummary() const { return summary_; }
    const std::string& getFooter() const { return footer_; }
    const std::deque<Command>& getCommands() const { return commands_; }

private:
    std::vector<std::string> names() const;

    std::string program_;
    std::string summary_;
    std::string footer_;
    std::deque<Command> commands_;
};

} // namespace qddash
