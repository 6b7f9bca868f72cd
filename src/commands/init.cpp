#include "commands/init.hpp"

#include "status/repository.hpp"

namespace vrw {

Result<CommandOutput> init_command(const fs::path &root, std::string_view display_name)
{
    auto created = scaffold_workflow(root);
    if (!created) {
        return fail(std::move(created.error()));
    }
    const std::string name(display_name);
    return CommandOutput{
        std::string(*created ? "Initialized Varnel Workflow" : "Varnel Workflow already initialized") +
            " in: " + display_path(root),
        "Next step: run " + name + " new \"<workstream name>\" or " + name + " patch new \"<patch name>\"",
    };
}

} // namespace vrw
