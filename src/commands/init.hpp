#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw {

// `init`: lays out `workflow/` at the repository root `root` and says whether anything was created.
Result<CommandOutput> run_init(const fs::path &root, std::string_view program_name);

} // namespace vrw
