/*
 * Runs the terminal UI on the repository root, returning its failure or empty output.
 */
#include "commands/ui.hpp"

#include "tui/run.hpp"

namespace vrw::commands {

Result<CommandOutput> run_ui(const CommandPlace &place, const UiCommand &)
{
    VRW_TRY(tui::run_ui(place.root));
    return CommandOutput{};
}

} // namespace vrw::commands
