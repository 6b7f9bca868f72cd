#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"

namespace vrw::commands {

// `new NAME`: creates the next numbered workstream in the initialised repository.
Result<CommandOutput> run_new(const CommandPlace &place, const NewArgs &args);

} // namespace vrw::commands
