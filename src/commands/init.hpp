#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"

namespace vrw::commands {

// `init`: lays out `workflow/` at the repository root and says whether anything was created.
Result<CommandOutput> run_init(const CommandPlace &place, const InitCommand &command);

} // namespace vrw::commands
