#include "model/repository.hpp"

#include "model/items.hpp"
#include "model/templates.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error_context.hpp"

#include <array>
#include <iterator>
#include <optional>

namespace vrw::model {

Result<fs::path> find_repo_root(const fs::path &start)
{
    for (fs::path candidate = start;; candidate = candidate.parent_path()) {
        if (path_exists(candidate / ".git")) {
            return candidate;
        }
        if (!candidate.has_relative_path() || candidate.parent_path() == candidate) {
            break;
        }
    }
    return fail(
        "Repository root not found from the current working directory. Run this command from inside a "
        "git repository or worktree.");
}

Result<fs::path> find_git_folder(const fs::path &root)
{
    const fs::path dot_git = root / ".git";
    if (is_dir(dot_git)) {
        return dot_git;
    }
    auto text = context::failed_to_read(read_text_file(dot_git), dot_git);
    VRW_TRY(text);
    constexpr std::string_view k_prefix = "gitdir: ";
    std::string_view folder(*text);
    // The rest of the file is the path, as git reads it: only the line end is dropped.
    while (folder.ends_with('\n') || folder.ends_with('\r')) {
        folder.remove_suffix(1);
    }
    if (!folder.starts_with(k_prefix) || folder.size() == k_prefix.size()) {
        return fail(context::failed_to_read(Error("not a gitdir line"), dot_git));
    }
    folder.remove_prefix(k_prefix.size());
    return root / folder; // an absolute path replaces the root
}

Status ensure_initialized(const fs::path &root, std::string_view program_name)
{
    if (is_dir(items_folder(root, ItemKind::workstream)) &&
        is_file(root / k_workflow_folder / k_decisions_folder / k_decisions_readme)) {
        return {};
    }
    return fail("Repository is not initialized for Varnel Workflow. Run `" + std::string(program_name) +
                " init` first.");
}

Result<fs::path> find_initialized_root(const fs::path &cwd, std::string_view program_name)
{
    auto root = find_repo_root(cwd);
    if (root) {
        VRW_TRY(ensure_initialized(*root, program_name));
    }
    return root;
}

Result<bool> scaffold_workflow(const fs::path &root)
{
    const fs::path workflow = root / k_workflow_folder;
    const fs::path decisions = workflow / k_decisions_folder;
    const fs::path readme = decisions / k_decisions_readme;
    const fs::path folders[] = {decisions, items_folder(root, ItemKind::workstream),
                                items_folder(root, ItemKind::patch)};

    const bool folder_missing = !path_exists(workflow) || !path_exists(folders[0]) ||
                                !path_exists(folders[1]) || !path_exists(folders[2]);
    const bool readme_missing = !path_exists(readme);

    // When a later step fails, the folders made so far are removed again, each while empty and the last made
    // first (an array's elements are destroyed in reverse order), so a failed `init` leaves nothing it made.
    std::array<std::optional<NewDirectories>, std::size(folders)> made;
    for (std::size_t i = 0; i < std::size(folders); ++i) {
        auto folder = context::failed_to_create(make_new_directories(root, folders[i]), folders[i]);
        VRW_TRY(folder);
        made[i].emplace(std::move(*folder));
    }
    bool wrote_readme = false;
    if (readme_missing) {
        // Created whole or not at all; one made meanwhile by another `init` is left as it is.
        auto written = create_file(root, readme, templates::get("workflow/decisions-README.md"));
        const bool made_by_another =
            !written && written.error().os_code() == std::errc::file_exists && is_file(readme);
        if (!made_by_another) {
            VRW_TRY(context::failed_to_write(std::move(written), readme));
            wrote_readme = true;
        }
    }
    for (auto &folder : made) {
        folder->keep();
    }
    return folder_missing || wrote_readme;
}

} // namespace vrw::model
