#pragma once

// The `github` command: `github init` opts a repository in to issue mirroring, `github sync` mirrors items.

#include "commands/args.hpp"
#include "github/environment.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrw::github {

// Reads the environment once and runs the subcommand. `display_name` is not used by either subcommand.
Result<CommandOutput> github_command(const fs::path &cwd, std::string_view display_name,
                                     const GithubArgs &args);

// The same with the environment given, for callers (and tests) that already hold it. `sync` first refuses a
// target given with `--all`, `--changed` or `--status`, and `--all` given with `--changed`.
Result<CommandOutput> github_command(const fs::path &cwd, std::string_view display_name,
                                     const GithubArgs &args, const GithubEnvironment &environment);

// Writes workflow/github.yml for the repository given as `repo`, or else read from the remote `origin`, and
// with `enable_auto_sync` the Actions workflow .github/workflows/vrw-github-sync.yml. No initialisation of
// the workflow layout is needed. Returns the three report lines.
Result<CommandOutput> github_init(const fs::path &cwd, const std::optional<std::string> &repo,
                                  bool enable_auto_sync);

} // namespace vrw::github
