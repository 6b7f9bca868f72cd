/*
 * Finds the repository root by walking up to the nearest folder that holds a `.git` entry, checks
 * that the root has the workflow layout, and creates that layout on request.
 * `find_initialized_root` chains the first two steps. `scaffold_workflow` reports whether anything
 * was missing.
 */
#include "status/repository.hpp"

#include "platform/atomic_file.hpp"
#include "status/context.hpp"
#include "status/templates.hpp"

namespace vrw {

Result<fs::path> find_repo_root(const fs::path &start)
{
    // Ancestors are tried nearest first: from /home/u/repo/src it checks /home/u/repo/src/.git,
    // then /home/u/repo/.git, and returns /home/u/repo if that exists.
    for (fs::path candidate = start;; candidate = candidate.parent_path()) {
        if (path_exists(candidate / ".git")) {
            return candidate;
        }
        // The walk stops at a root such as "/", which has no relative path, or where the parent no
        // longer changes.
        if (!candidate.has_relative_path() || candidate.parent_path() == candidate) {
            break;
        }
    }
    return fail(
        "Repository root not found from the current working directory. Run this command from inside a "
        "git repository or worktree.");
}

Status ensure_initialized(const fs::path &root, std::string_view display_name)
{
    // Only these two entries mark an initialized layout; workflow/patches is not checked.
    if (is_dir(root / "workflow" / "workstreams") && is_file(root / "workflow" / "decisions" / "README.md")) {
        return {};
    }
    return fail("Repository is not initialized for Varnel Workflow. Run `" + std::string(display_name) +
                " init` first.");
}

Result<fs::path> find_initialized_root(const fs::path &cwd, std::string_view display_name)
{
    auto root = find_repo_root(cwd);
    if (root) {
        if (auto initialized = ensure_initialized(*root, display_name); !initialized) {
            return fail(std::move(initialized.error()));
        }
    }
    return root;
}

Result<bool> scaffold_workflow(const fs::path &root)
{
    const fs::path workflow = root / "workflow";
    const fs::path decisions = workflow / "decisions";
    const fs::path readme = decisions / "README.md";
    const fs::path folders[] = {decisions, workflow / "workstreams", workflow / "patches"};

    // Taken before the loop creates anything, so the result tells whether something was missing at
    // the start.
    const bool folder_missing = !path_exists(workflow) || !path_exists(folders[0]) ||
                                !path_exists(folders[1]) || !path_exists(folders[2]);
    const bool readme_missing = !path_exists(readme);

    for (const fs::path &folder : folders) {
        auto made = context::failed_to_create(make_new_directories(root, folder), folder);
        if (!made) {
            return fail(std::move(made.error()));
        }
        made->keep();
    }
    if (readme_missing) {
        // Created whole or not at all; one made meanwhile by another `init` is left as it is.
        auto written = create_file(root, readme, templates::get("workflow/decisions-README.md"));
        // Losing the race to another writer counts as success, but the README is then not reported
        // as created here.
        if (!written && written.error().os_code() == std::errc::file_exists && is_file(readme)) {
            return folder_missing;
        }
        if (auto reported = context::failed_to_write(std::move(written), readme); !reported) {
            return fail(std::move(reported.error()));
        }
        return true;
    }
    return folder_missing;
}

} // namespace vrw
