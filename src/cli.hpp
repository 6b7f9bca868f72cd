#pragma once

#include "commands/args.hpp"

#include <iosfwd>
#include <string>
#include <variant>

namespace vrw {

// The parsed command line.
struct Cli {
    commands::Command command;
};

// Parses the process arguments (argv[0] is the program path). Help and version texts go to `out` and give
// exit status 0; usage errors, and the help shown for an empty command line or a missing subcommand, go to
// `err` and give exit status 2. In those cases the result is the exit status instead of a Cli.
std::variant<Cli, int> parse_cli(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

// The program's name in hints and usage texts: the last component of the program path, or "varnel-workflow"
// when there is none or it is not valid UTF-8.
std::string program_name_from(int argc, const char *const *argv);

} // namespace vrw
