/*
 * Runs `openapi` and `asyncapi` through one routine that takes the contract kind. The kind
 * supplies the display word for the messages, the command word for the suggested next step, and
 * the contract that is scaffolded or validated. The root and current directory come from the place
 * the dispatcher filled.
 */
#include "commands/contract.hpp"

#include "contracts/contract_paths.hpp"
#include "contracts/scaffold.hpp"
#include "contracts/yaml_contract.hpp"

namespace vrw::commands {

namespace {

// `openapi` or `asyncapi`, by `kind`: the two commands differ only in the contract they work on.
Result<CommandOutput> run_contract(const CommandPlace &place, contracts::ContractKind kind,
                                   const ContractCommand &command)
{
    // This is copied into a `std::string` once because both branches build messages from it.
    const std::string word(contracts::display_word(kind));
    if (const auto *init = std::get_if<ContractInitArgs>(&command)) {
        const auto path = contracts::scaffold_yaml_contract(place.root, kind, init->workstream);
        VRW_TRY(path);
        return CommandOutput{"Created " + word + " contract: " + display_path(*path),
                             "Next step: edit the contract and run `vrw " +
                                 std::string(contracts::command_word(kind)) +
                                 " validate <workstream-or-path>`."};
    }
    // `validate` is the only other alternative, and only the first of the returned paths is
    // reported.
    const std::string &target = std::get<ContractValidateArgs>(command).target;
    const auto paths = contracts::validate_yaml_contract(place.root, place.cwd, kind, target);
    VRW_TRY(paths);
    return CommandOutput{"Validated " + word + " contract: " + display_path(paths->front())};
}

} // namespace

Result<CommandOutput> run_openapi(const CommandPlace &place, const OpenApiArgs &args)
{
    return run_contract(place, contracts::ContractKind::openapi, args.command);
}

Result<CommandOutput> run_asyncapi(const CommandPlace &place, const AsyncApiArgs &args)
{
    return run_contract(place, contracts::ContractKind::asyncapi, args.command);
}

} // namespace vrw::commands
