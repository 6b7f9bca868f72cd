#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw {

// Runs the one command given, from the current directory `cwd`, and returns its output lines.
Result<CommandOutput> dispatch_command(Command command, std::string_view display_name, const fs::path &cwd);

} // namespace vrw
