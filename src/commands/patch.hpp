#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw {

// In the initialised repository at `root`: `patch new NAME` creates the next numbered patch file; `patch
// status
// ...` is `status` for patches.
Result<CommandOutput> run_patch(const fs::path &root, std::string_view program_name, const PatchArgs &args);

} // namespace vrw
