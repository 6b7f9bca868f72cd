#pragma once

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <cstdint>
#include <string_view>

namespace vrw::commands {

// `validate [TARGET]` in the initialised repository: the status metadata and contracts of every workstream,
// then every patch, or of the one workstream or patch that TARGET names. Returns the summary lines; the first
// failure ends the run.
Result<CommandOutput> run_validate(const CommandPlace &place, const ValidateArgs &args);

// Checks the workstream's `STATUS.md`, then its OpenAPI, AsyncAPI and JSON Schema contracts where present,
// adding the number of contract files checked to `contracts_checked` (increases made before a failure are
// kept). Contract paths are handed on root-relative and so are tried against `cwd` first, as a typed target
// would be.
Status validate_workstream(const fs::path &root, const fs::path &cwd, const fs::path &workstream,
                           std::uint64_t &contracts_checked);

} // namespace vrw::commands
