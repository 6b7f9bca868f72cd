/*
 * Looks up the command's row in the command table, finds the repository root only when that row
 * asks for one, and hands the resulting place to the row's handler.
 */
#include "dispatch.hpp"

#include "command_table.hpp"
#include "model/repository.hpp"

namespace vrw {

Result<CommandOutput> dispatch_command(const commands::Command &command, std::string_view program_name,
                                       const fs::path &cwd)
{
    const CommandRow &row = command_row(command);
    commands::CommandPlace place{cwd, program_name, {}};
    // A `root` need calls find_repo_root alone, and any other need calls find_initialized_root,
    // whose messages name `program_name`. Either failure returns before the handler runs, leaving
    // `place.root` unused.
    if (row.need != RepositoryNeed::none) {
        auto root = row.need == RepositoryNeed::root ? model::find_repo_root(cwd)
                                                     : model::find_initialized_root(cwd, program_name);
        VRW_TRY(root);
        place.root = std::move(*root);
    }
    return row.run(place, command);
}

} // namespace vrw
