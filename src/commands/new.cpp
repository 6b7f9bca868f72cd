#include "commands/new.hpp"

#include "creation.hpp"

namespace vrw {

Result<CommandOutput> run_new(const fs::path &root, const NewArgs &args)
{
    auto path = create_workstream(root, args.name);
    if (!path) {
        return fail(std::move(path.error()));
    }
    return CommandOutput{"Created workstream: " + display_path(*path),
                         "Next step: fill in STATUS.md, spec.md, ux.md, plan.md, and tasks.md"};
}

} // namespace vrw
