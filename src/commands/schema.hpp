#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"

namespace vrw::commands {

// `schema new WORKSTREAM NAME` and `schema validate TARGET` in the initialised repository. A relative path
// typed as the target is taken against the current directory.
Result<CommandOutput> run_schema(const CommandPlace &place, const SchemaArgs &args);

} // namespace vrw::commands
