#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw {

// `init`: lays out `workflow/` at the repository root `root` and says whether anything was created.
Result<CommandOutput> init_command(const fs::path &root, std::string_view display_name);

} // namespace vrw
