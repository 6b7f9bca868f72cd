#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"

namespace vrw::commands {

// `openapi` and `asyncapi`: `init WORKSTREAM` scaffolds the workstream's contract, `validate TARGET` checks
// the contract that TARGET names, in the initialised repository. A relative path typed as the target is taken
// against the current directory.
Result<CommandOutput> run_openapi(const CommandPlace &place, const OpenApiArgs &args);
Result<CommandOutput> run_asyncapi(const CommandPlace &place, const AsyncApiArgs &args);

} // namespace vrw::commands
