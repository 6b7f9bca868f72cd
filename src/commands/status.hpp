#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "model/items.hpp"
#include "platform/error.hpp"

#include <optional>
#include <string>

namespace vrw::commands {

// `status` in the initialised repository: `item_status` for workstreams.
Result<CommandOutput> run_status(const CommandPlace &place, const StatusArgs &args);

// `status` (workstreams) and `patch status` (patches) in the initialised repository: shows one item's status
// with a reference alone, changes it with `set`, lists items with `list`. Neither or both of a reference and
// a subcommand fail with the usage text, which names the program.
Result<CommandOutput> item_status(const CommandPlace &place, const std::optional<std::string> &reference,
                                  const std::optional<StatusCommand> &command, model::ItemKind kind);

} // namespace vrw::commands
