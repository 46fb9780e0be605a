#pragma once

#include "dashboard/cli/Command.hpp"
#include "dashboard/cli/CommandLine.hpp"

#include <string>

// The help texts of the command line: what -h and --help print.
namespace qddash {

// The program's help: its usage, its commands, the options it takes before
// a command, and the footer.
std::string programHelp(const CommandLine& line);

// The help of `command` of `line`: its usage, arguments and options.
std::string commandHelp(const CommandLine& line, const Command& command);

} // namespace qddash
