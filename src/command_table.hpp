#pragma once

// The table of commands: for each, its name and help text, how its arguments are declared on the parser and
// turned into its record, what it needs of the repository, and its handler. The command line declares the
// commands from it; the dispatcher runs a parsed command through it.

#include "command_output.hpp"
#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <functional>
#include <span>
#include <string_view>

namespace CLI {
class App;
} // namespace CLI

namespace vrw {

// What the dispatcher finds before it runs a command. Failures of the lookup come before any failure of the
// command's own.
enum class RepositoryNeed {
    none,             // nothing: the handler looks for the root itself, after checking its arguments
    root,             // the repository root above the current directory
    initialized_root, // the root, with the workflow layout in place
};

// Makes the command's record from the values that the parser stored, once parsing has succeeded.
using RecordMaker = std::function<commands::Command()>;

struct CommandRow {
    std::string_view name;
    std::string_view help;
    RepositoryNeed need;
    // Declares the command's arguments and subcommands on `command`, which the parser has created with the
    // row's name and help, and returns what makes the record from their values.
    RecordMaker (*declare)(CLI::App &command);
    // Runs `command`, which holds this row's record.
    Result<CommandOutput> (*run)(const commands::CommandPlace &place, const commands::Command &command);
};

// Every command, in the order of the help listing, which is the order of the alternatives of `Command`.
std::span<const CommandRow> command_table();

// The row of the command that `command` holds.
const CommandRow &command_row(const commands::Command &command);

} // namespace vrw
