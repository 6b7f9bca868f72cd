#include "commands/contract.hpp"

#include "contracts/scaffold.hpp"
#include "contracts/yaml_contract.hpp"

namespace vrw {

Result<CommandOutput> run_contract(const fs::path &root, const fs::path &cwd, contracts::ContractKind kind,
                                   const ContractCommand &command)
{
    const std::string word(contracts::display_word(kind));
    if (const auto *init = std::get_if<ContractInitArgs>(&command)) {
        const auto path = contracts::scaffold_yaml_contract(root, kind, init->workstream);
        VRW_TRY(path);
        return CommandOutput{"Created " + word + " contract: " + display_path(*path),
                             "Next step: edit the contract and run `vrw " +
                                 std::string(contracts::command_word(kind)) +
                                 " validate <workstream-or-path>`."};
    }
    const std::string &target = std::get<ContractValidateArgs>(command).target;
    const auto paths = contracts::validate_yaml_contract(root, cwd, kind, target);
    VRW_TRY(paths);
    return CommandOutput{"Validated " + word + " contract: " + display_path(paths->front())};
}

} // namespace vrw
