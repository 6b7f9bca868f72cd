#pragma once

// Structural validation of the OpenAPI and AsyncAPI contracts, which are YAML documents.

#include "contracts/contract_paths.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "platform/yaml.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vrw::contracts {

// Reads `file` (a relative one taken against `cwd`) as a YAML document whose top level, tags looked through,
// is a mapping. The whole document is read and checked, but only two levels are kept, as far as the contract
// checks look: collections inside the members' values come back empty. Fails with "Failed to read {file}",
// "Invalid YAML in {file}" or "Expected a YAML mapping at the top level in {file}".
Result<yaml::Value> read_yaml_mapping(const fs::path &cwd, const fs::path &file);

// Checks the text of an OpenAPI or AsyncAPI contract read from the file whose path is `file` (named in the
// messages), as `validate_yaml_contract` checks the file it finds.
Status check_contract_text(std::string_view text, ContractKind kind, std::string_view file);

// Checks the contract of the kind that `target` names (an existing path, or a workstream's default file) and
// returns the one file, relative to the root. OpenAPI: `openapi`, `info` with `title` and `version`, and
// `paths`, then a version starting with '3'. AsyncAPI: `asyncapi`, `info` with `title` and `version`, at
// least one of the mappings `channels` and `operations`, then a version starting with '2' or '3'.
Result<std::vector<fs::path>> validate_yaml_contract(const fs::path &root, const fs::path &cwd,
                                                     ContractKind kind, std::string_view target);

} // namespace vrw::contracts
