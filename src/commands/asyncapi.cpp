/*
 * Runs `asyncapi` against a repository root that is already found: `init` scaffolds a workstream's
 * contract and `validate` checks the contract a target names, and any failure is returned as the
 * command's error.
 */
#include "commands/asyncapi.hpp"

#include "contracts/scaffold.hpp"
#include "contracts/yaml_contract.hpp"

namespace vrw {

Result<CommandOutput> run_asyncapi_on_root(const fs::path &root, const fs::path &cwd,
                                           const AsyncApiArgs &args)
{
    // The variant's alternative picks the subcommand, and `init` reports the created path and the
    // next step as two lines.
    if (const auto *init = std::get_if<ContractInitArgs>(&args.command)) {
        const auto path = contracts::scaffold_asyncapi_contract(root, init->workstream);
        if (!path) {
            return fail(path.error());
        }
        return CommandOutput{"Created AsyncAPI contract: " + display_path(*path),
                             "Next step: edit the contract and run `vrw asyncapi "
                             "validate <workstream-or-path>`."};
    }
    // Every alternative but `init` is `validate`, so `std::get` cannot throw while
    // `ContractCommand` holds just these two.
    const auto &validate = std::get<ContractValidateArgs>(args.command);
    const auto paths = contracts::validate_asyncapi_contract(root, cwd, validate.target);
    if (!paths) {
        return fail(paths.error());
    }
    return CommandOutput{"Validated AsyncAPI contract: " + display_path(paths->front())};
}

} // namespace vrw
