#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"

namespace vrw::commands {

// In the initialised repository: `patch new NAME` creates the next numbered patch file; `patch status ...` is
// `status` for patches.
Result<CommandOutput> run_patch(const CommandPlace &place, const PatchArgs &args);

} // namespace vrw::commands
