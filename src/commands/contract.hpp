#pragma once

#include "commands/args.hpp"
#include "contracts/contract_paths.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

namespace vrw {

// `openapi` or `asyncapi` (by `kind`): `init WORKSTREAM` scaffolds the workstream's contract, `validate
// TARGET` checks the contract that TARGET names, in the repository at `root`. A relative path typed as the
// target is taken against `cwd`.
Result<CommandOutput> run_contract(const fs::path &root, const fs::path &cwd, contracts::ContractKind kind,
                                   const ContractCommand &command);

} // namespace vrw
