#pragma once

// New contract files written from the built-in templates under templates/contracts/.

#include "contracts/contract_paths.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw::contracts {

// (placeholder, value) pairs, applied in order.
using PlaceholderPairs = std::vector<std::pair<std::string, std::string>>;

// Writes `template_text` with every placeholder replaced by its value to `file`, creating its parent folders,
// and returns the file's path relative to the root. Each pair replaces its placeholder left to right without
// looking into the text it inserts itself; later pairs see text that earlier values brought in. Fails with
// "Contract already exists: {file}" when anything exists at `file` (nothing is then created), "Missing parent
// directory for {file}", "Failed to create {parent}" or "Failed to write {file}" (folders already created
// remain), also when the folder or the file would lie outside the repository's work tree.
Result<fs::path> write_contract_from_template(const fs::path &root, const fs::path &file,
                                              std::string_view template_text, const PlaceholderPairs &pairs);

// The text after the first '-' of the workstream folder's name (possibly empty); "workstream" when the name
// holds no '-', is missing or is not valid UTF-8.
std::string workstream_slug(const fs::path &workstream);

// Writes the kind's default file (`contracts/openapi.yaml` or `contracts/asyncapi.yaml`) of the workstream
// that `reference` names, from the template of the same name, and returns its root-relative path.
Result<fs::path> scaffold_yaml_contract(const fs::path &root, ContractKind kind, std::string_view reference);
// Writes `contracts/schemas/{slug of name}.schema.json` of the workstream that `reference` names and returns
// its root-relative path. The reference is resolved first; a name without any ASCII letter or digit is then
// refused.
Result<fs::path> scaffold_json_schema(const fs::path &root, std::string_view reference,
                                      std::string_view name);

} // namespace vrw::contracts
