#pragma once

// The help and usage texts of the command line, in the layout of common modern command-line programs:
// description, usage, commands, arguments, options, then the after-help text.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
class FormatterBase;
} // namespace CLI

namespace vrw {

// The formatter that prints the help of the program and of each subcommand. Set it on the top command before
// adding subcommands, which copy it when they are created.
std::shared_ptr<CLI::FormatterBase> help_formatter();

// The usage line of `app` called `name`, as "vrw status set [OPTIONS] <WORKSTREAM> <STATUS>".
std::string usage_line(const CLI::App *app, const std::string &name);

// The deepest subcommand the parser has selected so far (`app` itself when none).
const CLI::App *deepest_selected(const CLI::App &app);

// Prints "error: {message}", the usage line of the deepest subcommand selected and the hint to try '--help'
// on `err`, and returns the usage error's exit status, 2.
int usage_error(const CLI::App &app, const std::string &program, const std::string &message,
                std::ostream &err);

// `{program} help [COMMAND]...`: prints the help of the subcommand that `path` names on `out` and returns 0;
// a word that names no subcommand is a usage error on `err` (exit status 2).
int print_help_of(const CLI::App &app, const std::string &program, const std::vector<std::string> &path,
                  std::ostream &out, std::ostream &err);

} // namespace vrw
