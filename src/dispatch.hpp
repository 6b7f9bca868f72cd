#pragma once

#include "command_output.hpp"
#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw {

// Runs the one command given, from the current directory `cwd`, and returns its output lines: finds what the
// command's row in the command table needs of the repository (the root-not-found and not-initialised messages
// name `program_name`), then calls its handler.
Result<CommandOutput> dispatch_command(const commands::Command &command, std::string_view program_name,
                                       const fs::path &cwd);

} // namespace vrw
