#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

namespace vrw {

// `new NAME`: creates the next numbered workstream in the initialised repository at `root`.
Result<CommandOutput> run_new(const fs::path &root, const NewArgs &args);

} // namespace vrw
