#include "commands/new.hpp"

#include "creation.hpp"
#include "repository.hpp"

namespace vrw {

Result<CommandOutput> run_new(const fs::path &cwd, std::string_view display_name, const NewArgs &args)
{
    auto root = find_initialized_root(cwd, display_name);
    if (!root) {
        return fail(std::move(root.error()));
    }
    auto path = create_workstream(*root, args.name);
    if (!path) {
        return fail(std::move(path.error()));
    }
    return CommandOutput{"Created workstream: " + display_path(*path),
                         "Next step: fill in STATUS.md, spec.md, ux.md, plan.md, and tasks.md"};
}

} // namespace vrw
