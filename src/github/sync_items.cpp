#include "github/sync_items.hpp"

#include "github/messages.hpp"
#include "platform/git.hpp"
#include "platform/json.hpp"
#include "platform/unicode.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace vrw::github {

namespace {

constexpr context::PathMessage failed_to_inspect_git_history{"Failed to inspect git history in "};
constexpr context::PathMessage failed_to_run_git_diff{"Failed to run git diff from "};
constexpr context::PathMessage failed_to_run_git_diff_tree{"Failed to run git diff-tree from "};

// A full object name: 40 (SHA-1) or 64 (SHA-256) hexadecimal digits. Nothing else from the payload reaches
// git, so a `before` such as "--output=../file" cannot pass for one of its options.
bool is_object_name(std::string_view text)
{
    return (text.size() == 40 || text.size() == 64) &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The commit the range starts from: the push event's `before` commit, or what `git rev-parse HEAD~1` prints
// when the payload names none. No base (so `HEAD~1` itself) without a payload, or when `before` is not a full
// object name or is all zeros, as for a new branch.
Result<std::optional<std::string>> event_base(const fs::path &root,
                                              const std::optional<std::string> &event_path)
{
    if (!event_path) {
        return std::nullopt;
    }
    const fs::path payload_path(*event_path);
    std::error_code ec;
    const fs::file_status payload_status = fs::status(payload_path, ec);
    if (ec || payload_status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    auto text = context::failed_to_read(read_text_file(payload_path), payload_path);
    VRW_TRY(text);
    auto payload = context::fixed(json::parse(*text), k_parse_github_event);
    VRW_TRY(payload);
    if (payload->is_object()) {
        const auto before = payload->find("before");
        if (before != payload->end() && before->is_string()) {
            const auto &commit = before->get_ref<const std::string &>();
            if (!is_object_name(commit) || commit.find_first_not_of('0') == std::string::npos) {
                return std::nullopt;
            }
            return commit;
        }
    }
    auto parent = failed_to_inspect_git_history(run_git(root, {"rev-parse", "HEAD~1"}), root);
    VRW_TRY(parent);
    if (!parent->success()) {
        return std::nullopt;
    }
    return output_text(parent->out);
}

// The names of the changed files under workflow/, as `git` prints them: each ended by a NUL, unquoted, so
// that names outside ASCII or holding a line feed come through as they are.
Result<std::string> changed_file_list(const fs::path &root, const std::optional<std::string> &base)
{
    auto diff = failed_to_run_git_diff(
        run_git(root, {"diff", "--name-only", "-z", "--end-of-options", base.value_or("HEAD~1"), "HEAD", "--",
                       std::string(model::k_workflow_folder)}),
        root);
    VRW_TRY(diff);
    if (diff->success()) {
        return std::move(diff->out);
    }
    // HEAD has no parent (the first commit): take the files of HEAD itself. Without `--root`, git lists
    // nothing for a commit without a parent.
    auto tree = failed_to_run_git_diff_tree(
        run_git(root, {"diff-tree", "--no-commit-id", "--name-only", "-z", "-r", "--root", "--end-of-options",
                       "HEAD", "--", std::string(model::k_workflow_folder)}),
        root);
    VRW_TRY(tree);
    if (tree->success()) {
        return std::move(tree->out);
    }
    return fail("Failed to determine changed workflow files: " + output_text(diff->err));
}

// The item a changed file belongs to: anything below workflow/workstreams/{folder}, or a patch file directly
// in workflow/patches.
std::optional<SyncItem> item_of_changed_file(const fs::path &root, const fs::path &file)
{
    const std::vector<std::string> parts = path_component_strings(file);
    const auto in_items_folder = [&parts](model::ItemKind kind) {
        return parts.size() >= 3 && parts[0] == model::k_workflow_folder &&
               parts[1] == model::folder_word(kind);
    };
    if (in_items_folder(model::ItemKind::workstream)) {
        return SyncItem{model::ItemKind::workstream,
                        model::items_folder(root, model::ItemKind::workstream) / parts[2]};
    }
    if (in_items_folder(model::ItemKind::patch) && parts.size() == 3 &&
        parts[2].ends_with(model::k_patch_extension)) {
        return SyncItem{model::ItemKind::patch, model::items_folder(root, model::ItemKind::patch) / parts[2]};
    }
    return std::nullopt;
}

} // namespace

Result<SyncItemSet> target_items(const fs::path &root, const std::optional<std::string> &target)
{
    if (!target) {
        return fail("A target is required for targeted GitHub sync.");
    }
    auto workstream = model::resolve_item(root, *target, model::ItemKind::workstream);
    auto patch = model::resolve_item(root, *target, model::ItemKind::patch);
    if (workstream && patch) {
        return fail("Tracked item reference is ambiguous: " + *target +
                    ". Use the full workstream folder or patch file name.");
    }
    if (workstream) {
        return SyncItemSet{{model::ItemKind::workstream, std::move(*workstream)}};
    }
    if (patch) {
        return SyncItemSet{{model::ItemKind::patch, std::move(*patch)}};
    }
    return fail(std::move(workstream.error()));
}

Result<SyncItemSet> all_items(const fs::path &root)
{
    SyncItemSet items;
    for (const model::ItemKind kind : {model::ItemKind::workstream, model::ItemKind::patch}) {
        auto paths = model::list_items(root, kind);
        VRW_TRY(paths);
        for (fs::path &path : *paths) {
            items.insert({kind, std::move(path)});
        }
    }
    return items;
}

Result<SyncItemSet> changed_items(const fs::path &root, const std::optional<std::string> &event_path)
{
    auto base = event_base(root, event_path);
    VRW_TRY(base);
    auto files = changed_file_list(root, *base);
    VRW_TRY(files);
    SyncItemSet items;
    for (const fs::path &file : nul_separated_paths(unicode::lossy_utf8(*files))) {
        if (auto item = item_of_changed_file(root, file)) {
            items.insert(std::move(*item));
        }
    }
    return items;
}

std::vector<fs::path> nul_separated_paths(std::string_view text)
{
    std::vector<fs::path> paths;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        const std::string_view name = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!name.empty()) {
            paths.emplace_back(name);
        }
    }
    return paths;
}

std::vector<std::string> path_component_strings(const fs::path &path)
{
    std::vector<std::string> parts;
    for (const fs::path &component : path) {
        const std::string &text = component.native();
        // A trailing separator shows up as an empty last element; it names no component.
        if (!text.empty() && unicode::is_valid_utf8(text)) {
            parts.push_back(text);
        }
    }
    return parts;
}

} // namespace vrw::github
