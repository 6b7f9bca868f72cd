/*
 * Handles `openapi` by finding the repository root from `cwd` and checking initialisation itself,
 * since it takes no root. It then either scaffolds a contract for a workstream or validates a
 * target.
 */
#include "commands/openapi.hpp"

#include "contracts/scaffold.hpp"
#include "contracts/yaml_contract.hpp"
#include "repository.hpp"

namespace vrw {

Result<CommandOutput> run_openapi(const fs::path &cwd, std::string_view display_name, const OpenApiArgs &args)
{
    const auto root = find_repo_root(cwd);
    if (!root) {
        return fail(root.error());
    }
    if (auto initialized = ensure_initialized(*root, display_name); !initialized) {
        return fail(initialized.error());
    }
    // The command holds init or validate arguments; whatever is not `ContractInitArgs` is read as
    // `ContractValidateArgs` below.
    if (const auto *init = std::get_if<ContractInitArgs>(&args.command)) {
        const auto path = contracts::scaffold_openapi_contract(*root, init->workstream);
        if (!path) {
            return fail(path.error());
        }
        return CommandOutput{"Created OpenAPI contract: " + display_path(*path),
                             "Next step: edit the contract and run `vrw openapi "
                             "validate <workstream-or-path>`."};
    }
    const auto &validate = std::get<ContractValidateArgs>(args.command);
    const auto paths = contracts::validate_openapi_contract(*root, cwd, validate.target);
    if (!paths) {
        return fail(paths.error());
    }
    // Only the first returned path is reported.
    return CommandOutput{"Validated OpenAPI contract: " + display_path(paths->front())};
}

} // namespace vrw
