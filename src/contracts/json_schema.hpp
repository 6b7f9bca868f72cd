#pragma once

// Structural validation of JSON Schema documents.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::contracts {

// Validates the JSON Schema files that `target` names: an existing folder (its *.json files), an existing
// file of any name, or else a workstream reference (the files in its `contracts/schemas`). Relative paths as
// typed are taken against `cwd`. Files are examined in byte order of their paths and the first failure ends
// the check. Returns every file, relative to the root, in that order; fails with "No JSON Schema files found
// for `{target}`." when there is none.
Result<std::vector<fs::path>> validate_json_schemas(const fs::path &root, const fs::path &cwd,
                                                    std::string_view target);
// The same check once the files are known (as typed, relative ones taken against `cwd`).
Result<std::vector<fs::path>> validate_json_schema_files(const fs::path &root, const fs::path &cwd,
                                                         std::string_view target,
                                                         std::vector<fs::path> files);
// The same check of the files that `json_files_in` chooses among `entries`, the listing of `folder` (relative
// to the current directory, and the target named in messages) opened as `opened`; each file is read from
// `opened`. Returns how many files were checked.
Result<std::size_t> validate_json_schema_folder(const Fd &opened, const std::string &folder,
                                                const std::vector<DirEntry> &entries);

} // namespace vrw::contracts
