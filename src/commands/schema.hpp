#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

namespace vrw {

// `schema new WORKSTREAM NAME` and `schema validate TARGET` in the initialised repository at `root`. A
// relative path typed as the target is taken against `cwd`.
Result<CommandOutput> run_schema(const fs::path &root, const fs::path &cwd, const SchemaArgs &args);

} // namespace vrw
