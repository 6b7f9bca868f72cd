/*
 * Dispatches `patch`: status subcommands go to the shared status code with the patch kind;
 * otherwise a new patch file is created and its path printed.
 */
#include "commands/patch.hpp"

#include "commands/status.hpp"
#include "model/creation.hpp"

namespace vrw::commands {

Result<CommandOutput> run_patch(const CommandPlace &place, const PatchArgs &args)
{
    if (const auto *status = std::get_if<PatchStatusArgs>(&args.command)) {
        return item_status(place, status->patch, status->command, model::ItemKind::patch);
    }
    // Any alternative other than status is read as `PatchNewArgs`.
    auto path = model::create_patch(place.root, std::get<PatchNewArgs>(args.command).name);
    VRW_TRY(path);
    return CommandOutput{
        "Created patch: " + display_path(*path),
        "Next step: fill in the patch summary, scope, implementation notes, and validation."};
}

} // namespace vrw::commands
