#pragma once

// The `github` command: `github init` opts a repository in to issue mirroring, `github sync` mirrors items.

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "github/environment.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <optional>
#include <string>

namespace vrw::commands {

// Whether `github init` turns on the GitHub Actions workflow that syncs on every push.
enum class AutoSync { disabled, enabled };

// Reads the environment once and runs the subcommand from the current directory. It needs no root found for
// it: it looks for the root itself, after checking its arguments.
Result<CommandOutput> run_github(const CommandPlace &place, const GithubArgs &args);

// The same with the environment given, for callers (and tests) that already hold it. `init` finds the
// repository root first. `sync` first refuses a target given with `--all`, `--changed` or `--status`, and
// `--all` given with `--changed`, then hands its scope to the sync, which checks the status filter before it
// looks for the root.
Result<CommandOutput> run_github(const CommandPlace &place, const GithubArgs &args,
                                 const github::GithubEnvironment &environment);

// Writes workflow/github.yml below `root` for the repository given as `repo`, or else read from the remote
// `origin`, and with `AutoSync::enabled` the Actions workflow .github/workflows/vrw-github-sync.yml. No
// initialisation of the workflow layout is needed. Returns the three report lines.
Result<CommandOutput> github_init(const fs::path &root, const std::optional<std::string> &repo,
                                  AutoSync auto_sync);

} // namespace vrw::commands
