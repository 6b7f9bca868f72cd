#include "commands/init.hpp"

#include "status/repository.hpp"

namespace vrw {

Result<CommandOutput> run_init(const fs::path &root, std::string_view program_name)
{
    auto created = scaffold_workflow(root);
    VRW_TRY(created);
    const std::string name(program_name);
    return CommandOutput{
        std::string(*created ? "Initialized Varnel Workflow" : "Varnel Workflow already initialized") +
            " in: " + display_path(root),
        "Next step: run " + name + " new \"<workstream name>\" or " + name + " patch new \"<patch name>\"",
    };
}

} // namespace vrw
