/*
 * Runs `init`: scaffolds the workflow layout at the found root, then reports whether anything was
 * created and names the two commands that create work items.
 */
#include "commands/init.hpp"

#include "model/repository.hpp"

namespace vrw::commands {

Result<CommandOutput> run_init(const CommandPlace &place, const InitCommand &)
{
    const fs::path &root = place.root;
    // `*created` is true only when scaffolding made something new, which picks the first message.
    auto created = model::scaffold_workflow(root);
    VRW_TRY(created);
    const std::string name(place.program_name);
    return CommandOutput{
        std::string(*created ? "Initialized Varnel Workflow" : "Varnel Workflow already initialized") +
            " in: " + display_path(root),
        "Next step: run " + name + " new \"<workstream name>\" or " + name + " patch new \"<patch name>\"",
    };
}

} // namespace vrw::commands
