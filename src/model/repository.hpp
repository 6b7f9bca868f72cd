#pragma once

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw::model {

// The nearest of `start` and its ancestors (by path text, no link resolved) that holds a `.git` entry of any
// kind. Fails with the root-not-found message.
Result<fs::path> find_repo_root(const fs::path &start);

// The git folder of the work tree at `root`: root/.git when that is a folder; otherwise the folder that the
// file root/.git names on its "gitdir: " line, as git writes it for a linked work tree or a submodule (a
// relative path taken from `root`). Fails with "Failed to read {root/.git}" when that file cannot be read or
// names nothing.
Result<fs::path> find_git_folder(const fs::path &root);

// Succeeds when `workflow/workstreams` is a directory and `workflow/decisions/README.md` a regular file;
// otherwise fails with the message that tells the user to run `{program_name} init`.
Status ensure_initialized(const fs::path &root, std::string_view program_name);

// `find_repo_root` of `cwd`, then `ensure_initialized` of the root: the start of most commands.
Result<fs::path> find_initialized_root(const fs::path &cwd, std::string_view program_name);

// Creates what is missing of the `workflow/` layout and the decisions README, only inside the work tree at
// `root` ("Failed to create {folder}", "Failed to write {README}" otherwise). True when anything was created.
// All or nothing: a failure removes again the folders it made.
Result<bool> scaffold_workflow(const fs::path &root);

} // namespace vrw::model
