#pragma once

// The GitHub settings file workflow/github.yml, which opts a repository in to issue mirroring.

#include "platform/error.hpp"

#include <string>
#include <string_view>

namespace vrw::github {

// The settings file, from the repository root.
inline constexpr std::string_view k_settings_file = "workflow/github.yml";

// "changed": the one auto-sync mode, the scope the Actions workflow runs.
std::string default_sync_mode();

// What `github init` recorded about the Actions auto-sync workflow. Read and written, acted on by nothing.
struct AutoSyncConfig {
    bool enabled = false;
    std::string mode = default_sync_mode();

    bool operator==(const AutoSyncConfig &) const = default;
};

// `enabled` false and mode "changed".
AutoSyncConfig default_auto_sync();

struct GithubConfig {
    bool enabled = false;
    std::string repo; // owner/name, or a URL form that `parse_repo_slug` accepts
    AutoSyncConfig auto_sync = default_auto_sync();

    bool operator==(const GithubConfig &) const = default;
};

// The settings file text: `enabled`, `repo`, then `auto_sync` with `enabled` and `mode`, in block style with
// a two-space indent, each line ended by "\n". Fails with "Failed to render GitHub config" when a text cannot
// be written (it is not UTF-8).
Result<std::string> serialize_github_config(const GithubConfig &config);

// Reads the settings file text. The document must be a mapping (empty counts as one); `enabled` is a plain
// true or false (lower case, capitalised or all capitals), `repo` any scalar as written, `auto_sync` a
// mapping or an empty value; unknown keys are skipped, each known key may appear once, a missing `enabled`,
// then a missing `repo`, fails. Aliases are followed. Fails with a description; callers attach their own
// message.
Result<GithubConfig> deserialize_github_config(std::string_view text);

} // namespace vrw::github
