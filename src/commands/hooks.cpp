#include "commands/hooks.hpp"

#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "platform/unicode.hpp"
#include "status/context.hpp"
#include "status/templates.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace vrw {

namespace {

constexpr std::string_view k_pre_commit = "pre-commit";
constexpr std::string_view k_pre_push = "pre-push";

// The hook's execute bits, one for each class that may read it: an overwritten file keeps its owner's choice
// of who may see it, and becomes runnable by the same.
Status make_executable(const fs::path &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return fail(Error::from_errno(errno));
    }
    const mode_t exec = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
    if ((st.st_mode & exec) != exec && ::chmod(path.c_str(), (st.st_mode & 07777) | exec) != 0) {
        return fail(Error::from_errno(errno));
    }
    return {};
}

Result<fs::path> locate_hooks_folder(const fs::path &root, std::string_view git_program)
{
    ProcessRequest request;
    request.argv = {std::string(git_program), "rev-parse", "--git-path", "hooks"};
    request.cwd = root;
    request.stdin_mode = StdinMode::closed;
    auto run = context::failed_to_run_git(without_stage(run_process(request)), root);
    VRW_TRY(run);
    if (!run->success()) {
        const std::string err = unicode::lossy_utf8(run->err);
        return fail("Failed to locate the git hooks directory: " +
                    std::string(unicode::trim_white_space(err)));
    }
    if (!unicode::is_valid_utf8(run->out)) {
        return fail("Git returned a non-UTF-8 hooks path.");
    }
    const fs::path answer(unicode::trim_white_space(run->out));
    return answer.is_absolute() ? answer : root / answer;
}

} // namespace

Result<HookInstallResult> write_hook(const fs::path &path, std::string_view text, ExistingHook existing)
{
    if (path.has_parent_path()) {
        const fs::path parent = path.parent_path();
        VRW_TRY(context::failed_to_create(make_directories(parent), parent));
    }
    if (path_exists(path)) {
        auto current = context::failed_to_read(read_text_file(path), path);
        VRW_TRY(current);
        if (*current == text) {
            return HookInstallResult{path, false};
        }
        if (existing == ExistingHook::keep) {
            return fail("Hook already exists and differs: " + display_path(path) +
                        ". Re-run with `--force` to overwrite it.");
        }
    }
    // Replaced whole, so that a failure or a kill never leaves a half-written hook that breaks every commit.
    auto written = context::failed_to_write(replace_file(path, text, fs::perms(0755)), path);
    if (written) {
        // A file that existed keeps its mode through the rewrite; git ignores a hook it cannot execute.
        written = context::failed_to_write(make_executable(path), path);
    }
    VRW_TRY(written);
    return HookInstallResult{path, true};
}

Result<std::vector<HookInstallResult>> install_hooks(const fs::path &root, ExistingHook existing)
{
    return install_hooks(root, existing, "git");
}

Result<std::vector<HookInstallResult>> install_hooks(const fs::path &root, ExistingHook existing,
                                                     std::string_view git_program)
{
    auto folder = locate_hooks_folder(root, git_program);
    VRW_TRY(folder);
    VRW_TRY(context::failed_to_create(make_directories(*folder), *folder));
    std::vector<HookInstallResult> results;
    for (const std::string_view name : {k_pre_commit, k_pre_push}) {
        auto result = write_hook(*folder / name, templates::get("hooks/" + std::string(name)), existing);
        VRW_TRY(result);
        results.push_back(std::move(*result));
    }
    return results;
}

Result<CommandOutput> run_hooks_install(const fs::path &root, ExistingHook existing)
{
    auto results = install_hooks(root, existing);
    VRW_TRY(results);
    CommandOutput lines{"Installed Varnel Workflow git hooks."};
    for (const HookInstallResult &hook : *results) {
        lines.push_back("- " + display_path(hook.path) + " (" +
                        (hook.installed ? "installed" : "already current") + ")");
    }
    lines.push_back(
        "These hooks refresh `updated` metadata on commit and remind you to review status before pushing.");
    return lines;
}

Result<CommandOutput> run_hooks(const CommandPlace &place, const HooksArgs &args)
{
    return run_hooks_install(place.root, args.install.force ? ExistingHook::overwrite : ExistingHook::keep);
}

} // namespace vrw
