#pragma once

#include "commands/args.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "status/items.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrw {

// `status` (workstreams) and `patch status` (patches) in the initialised repository at `root`: shows one
// item's status with a reference alone, changes it with `set`, lists items with `list`. Neither or both of a
// reference and a subcommand fail with the usage text, which names `program_name`.
Result<CommandOutput> run_status(const fs::path &root, std::string_view program_name,
                                 const std::optional<std::string> &reference,
                                 const std::optional<StatusCommand> &command, ItemKind kind);

} // namespace vrw
