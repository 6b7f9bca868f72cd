#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"
#include "status/items.hpp"

#include <optional>
#include <string>

namespace vrw {

// `status` in the initialised repository: `item_status` for workstreams.
Result<CommandOutput> run_status(const CommandPlace &place, const StatusArgs &args);

// `status` (workstreams) and `patch status` (patches) in the initialised repository: shows one item's status
// with a reference alone, changes it with `set`, lists items with `list`. Neither or both of a reference and
// a subcommand fail with the usage text, which names the program.
Result<CommandOutput> item_status(const CommandPlace &place, const std::optional<std::string> &reference,
                                  const std::optional<StatusCommand> &command, ItemKind kind);

} // namespace vrw
