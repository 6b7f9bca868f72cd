#pragma once

// `hooks install`: writes the built-in pre-commit and pre-push scripts into the repository's git hooks
// folder.

#include "commands/args.hpp"
#include "commands/place.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string_view>
#include <vector>

namespace vrw::commands {

// One hook file: where it is, and whether it was written now (false: it already held the built-in text).
struct HookInstallResult {
    fs::path path;
    bool installed = false;
};

// What to do with a hook file that exists and differs from ours: refuse, or write ours over it.
enum class ExistingHook { keep, overwrite };

// Makes `path` hold `text`, creating missing parent folders. A file that already holds exactly `text` is left
// alone; one that differs is rewritten only with `ExistingHook::overwrite`, and otherwise fails with "Hook
// already exists and differs: …". A file that cannot be read as UTF-8 fails with "Failed to read {path}" even
// when overwriting. A symbolic link at `path` counts as a hook that differs, whatever it leads to: it is
// never followed, and with `ExistingHook::overwrite` the link itself is replaced by a regular file. The file
// written is executable, as git runs only executable hooks.
Result<HookInstallResult> write_hook(const fs::path &path, std::string_view text, ExistingHook existing);

// Asks git (`rev-parse --git-path hooks`, run in `root`) for the hooks folder, creates it, and writes the
// pre-commit then the pre-push hook with `write_hook`. The first failure ends the run; a hook written before
// it stays. Fails with "Failed to run git from {root}" when git cannot be run, and with "Failed to locate the
// git hooks directory: {git's error output}" when git fails.
Result<std::vector<HookInstallResult>> install_hooks(const fs::path &root, ExistingHook existing);
// The same, running `git_program` (looked up on PATH) in place of "git".
Result<std::vector<HookInstallResult>> install_hooks(const fs::path &root, ExistingHook existing,
                                                     std::string_view git_program);

// `hooks install` in the initialised repository at `root`: installs the hooks and returns the lines to print.
Result<CommandOutput> run_hooks_install(const fs::path &root, ExistingHook existing);

// `hooks install [--force]` in the initialised repository: `run_hooks_install`, overwriting a differing hook
// only with `--force`.
Result<CommandOutput> run_hooks(const CommandPlace &place, const HooksArgs &args);

} // namespace vrw::commands
