#pragma once

// `github sync`: mirrors tracked items as GitHub issues and keeps the links in their status frontmatter.

#include "github/environment.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vrw::github {

enum class SyncScope { target, all, changed };

struct SyncOptions {
    std::optional<std::string> target; // the reference of the Target scope
    std::optional<std::string> status; // only items with exactly this status
    SyncScope scope = SyncScope::target;
    bool dry_run = false;
};

// Reads workflow/github.yml under the repository root, gathers the scope's items and, for each in order,
// creates or updates its issues through `gh` and writes changed links back to its status file. Returns the
// lines to print: one per item, or a single line when there was nothing to sync. The first failure ends the
// run; status files written before it stay. The caller has checked `options.status`.
Result<std::vector<std::string>> github_sync(const fs::path &root, const SyncOptions &options,
                                             const GithubEnvironment &environment);

} // namespace vrw::github
