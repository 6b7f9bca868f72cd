#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"

namespace vrw::commands {

// `ui`: runs the terminal UI (`tui::run_ui`) on the initialised repository until it quits; prints nothing.
Result<CommandOutput> run_ui(const CommandPlace &place, const UiCommand &command);

} // namespace vrw::commands
