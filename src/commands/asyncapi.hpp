#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

namespace vrw {

// `asyncapi init WORKSTREAM` and `asyncapi validate TARGET` in the repository at `root`, which the dispatcher
// has found and checked for initialisation. A relative path typed as the target is taken against `cwd`.
Result<CommandOutput> run_asyncapi_on_root(const fs::path &root, const fs::path &cwd,
                                           const AsyncApiArgs &args);

} // namespace vrw
