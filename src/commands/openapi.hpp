#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw {

// `openapi init WORKSTREAM` and `openapi validate TARGET`, after the repository root search and the
// initialisation check (whose message names `display_name`).
Result<CommandOutput> run_openapi(const fs::path &cwd, std::string_view display_name,
                                  const OpenApiArgs &args);

} // namespace vrw
