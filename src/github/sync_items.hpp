#pragma once

// The items one `github sync` run mirrors, for each of its three scopes.

#include "model/items.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::github {

struct SyncItem {
    model::ItemKind kind;
    fs::path path; // the workstream folder or the patch file, below the repository root

    // Workstreams before patches, then paths component by component, each by its bytes (so 1000-a sorts
    // before 999-b, unlike the listing order).
    bool operator<(const SyncItem &other) const
    {
        if (kind != other.kind) {
            return kind < other.kind;
        }
        return path < other.path;
    }
};

// An item found twice is one member.
using SyncItemSet = std::set<SyncItem>;

// The one item that `target` names as a workstream or as a patch. Fails with "A target is required for
// targeted GitHub sync." without a target, with the ambiguity message when it names both kinds, and with the
// workstream lookup's failure when it names neither.
Result<SyncItemSet> target_items(const fs::path &root, const std::optional<std::string> &target);

// Every workstream, then every patch.
Result<SyncItemSet> all_items(const fs::path &root);

// The items touched by the commit range under review: from the push event's `before` commit (the payload at
// `event_path`; taken only when it is a full hexadecimal object name), else `HEAD~1`, to `HEAD`; from the
// files that `git diff-tree` names for `HEAD` alone when that diff fails. Items are not checked to exist.
Result<SyncItemSet> changed_items(const fs::path &root, const std::optional<std::string> &event_path);

// One path per NUL-terminated name in `text` (git's `-z` listings), taken whole; empty names are skipped, and
// a last name without its NUL counts.
std::vector<fs::path> nul_separated_paths(std::string_view text);

// The path's components as texts; a component that is not UTF-8 is left out.
std::vector<std::string> path_component_strings(const fs::path &path);

} // namespace vrw::github
