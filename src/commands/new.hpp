#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw {

// `new NAME`: creates the next numbered workstream in an initialised repository.
Result<CommandOutput> run_new(const fs::path &cwd, std::string_view display_name, const NewArgs &args);

} // namespace vrw
