#pragma once

// Where a workstream's contract files lie and how a target typed by the user becomes the file or files to
// examine.
//
// A target found as typed keeps its typed (possibly relative) form, because messages and output show it that
// way. Such a relative path is taken against the current directory that the command was given, never the
// process's, so every file-system access goes through `cwd / path` (which leaves an absolute path unchanged).

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace vrw::contracts {

// The two contract kinds that are YAML documents.
enum class ContractKind { openapi, asyncapi };

// "OpenAPI" or "AsyncAPI".
std::string_view display_word(ContractKind kind);
// "openapi" or "asyncapi": the command that scaffolds and validates the kind.
std::string_view command_word(ContractKind kind);
// The kind's default file below a workstream folder, also the name of its template: `contracts/openapi.yaml`
// or `contracts/asyncapi.yaml`.
std::string_view default_contract_file(ContractKind kind);
// The folder of a workstream's JSON Schema files, below the workstream folder.
inline constexpr std::string_view k_schemas_folder = "contracts/schemas";

// The target as a path that exists: as typed (a relative one taken against `cwd`), else joined to the root
// (an absolute target joins to itself, an empty one names the root). Any kind of entry qualifies; none when
// neither exists.
std::optional<fs::path> explicit_target_path(const fs::path &root, const fs::path &cwd,
                                             std::string_view target);

// The contract file to read for `target`: an existing explicit path of any kind, else the kind's default file
// of the workstream that `target` names. Fails with the workstream reference's failure, or with the
// contract-not-found message when that default file is no regular file.
Result<fs::path> resolve_contract_path(const fs::path &root, const fs::path &cwd, std::string_view target,
                                       ContractKind kind);

// The regular files (symbolic links excluded) directly inside `folder` whose extension is exactly "json", as
// `folder` joined with each name, in listing order. A missing folder gives none; a folder that cannot be
// listed fails with "Failed to read {folder}", an unreadable entry with "Failed to inspect ...".
Result<std::vector<fs::path>> list_json_files(const fs::path &cwd, const fs::path &folder);
// The same choice among entries already listed from `folder`.
std::vector<fs::path> json_files_in(const fs::path &folder, const std::vector<DirEntry> &entries);
// Whether `json_files_in` chooses the entry.
bool is_json_file_entry(const DirEntry &entry);

// Sorts paths stably, component by component, each component by its bytes.
void sort_by_path_bytes(std::vector<fs::path> &paths);

} // namespace vrw::contracts
