#include "github/sync.hpp"

#include "github/gh_api.hpp"
#include "github/issue_text.hpp"
#include "github/linkage.hpp"
#include "github/settings.hpp"
#include "github/sync_items.hpp"
#include "platform/unicode.hpp"
#include "status/context.hpp"
#include "status/documents.hpp"
#include "status/status_document.hpp"
#include "status/status_update.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vrw::github {

namespace {

// What every item of one run shares.
struct SyncRun {
    const GhContext &gh;
    const RepoSlug &repo;
    const SyncOptions &options;
};

Result<RepoSlug> read_settings(const fs::path &root)
{
    const fs::path path = root / k_settings_file;
    auto text = context::failed_to_read(read_text_file(path), path);
    if (!text) {
        return fail(std::move(text.error()));
    }
    auto config = context::invalid(deserialize_github_config(*text), path);
    if (!config) {
        return fail(std::move(config.error()));
    }
    if (!config->enabled) {
        return fail("GitHub issue support is disabled in " + std::string(k_settings_file) + ".");
    }
    if (unicode::trim_white_space(config->repo).empty()) {
        return fail("Missing `repo` in " + std::string(k_settings_file) + ".");
    }
    return parse_repo_slug(config->repo);
}

Result<SyncItemSet> items_for(const fs::path &root, const SyncOptions &options,
                              const GithubEnvironment &environment)
{
    switch (options.scope) {
    case SyncScope::target:
        return target_items(root, options.target);
    case SyncScope::all:
        return all_items(root);
    case SyncScope::changed:
        break;
    }
    return changed_items(root, environment.event_path);
}

// `upsert_issue` for the issue whose link is in `slot`. The link it returns goes into `slot`, and so does the
// link of an issue it created before a later call failed.
Result<IssueLink> upsert_into(const SyncRun &run, std::optional<IssueLink> &slot, std::string_view title,
                              std::string_view body, std::string_view state)
{
    std::optional<IssueLink> created;
    const DryRun dry_run = run.options.dry_run ? DryRun::yes : DryRun::no;
    auto link = upsert_issue(run.gh, run.repo, slot, title, body, state, dry_run, &created);
    if (link) {
        slot = *link;
    } else if (created) {
        slot = std::move(created);
    }
    return link;
}

// Syncs the parent issue and the four document sub-issues; returns the parent's link. Each link goes into
// `linkage` as soon as its issue exists, so that after a failure `linkage` holds every issue made so far.
Result<IssueLink> sync_workstream(const SyncRun &run, const fs::path &path, const StatusDocument &document,
                                  std::string_view state, GithubLinkage &linkage)
{
    const auto folder = item_name(ItemKind::workstream, path);
    if (!folder) {
        return fail("Invalid workstream path: " + display_path(path));
    }
    // Every planning document is read before the first call, so that one that cannot be read fails the item
    // before any issue is created or changed.
    std::array<std::string, k_synced_files.size()> documents;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const fs::path artifact_path = path / k_synced_files[i];
        auto contents = context::failed_to_read(read_text_file(artifact_path), artifact_path);
        if (!contents) {
            return fail(std::move(contents.error()));
        }
        documents[i] = std::move(*contents);
    }
    const bool dry_run = run.options.dry_run;
    auto parent = upsert_into(
        run, linkage.parent_issue, workstream_title(*folder),
        workstream_issue_text(*folder, document.status, document.summary, display_path(path)), state);
    if (!parent) {
        return fail(std::move(parent.error()));
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::string_view file = k_synced_files[i];
        const fs::path artifact_path = path / file;
        const std::string key(file);
        const auto stored = linkage.sub_issues.find(key);
        std::optional<IssueLink> slot;
        if (stored != linkage.sub_issues.end()) {
            slot = stored->second;
        }
        auto child = upsert_into(
            run, slot, artifact_title(*folder, file),
            artifact_issue_text(*folder, file, document.status, display_path(artifact_path), documents[i]),
            state);
        if (slot) {
            linkage.sub_issues.insert_or_assign(key, std::move(*slot));
        }
        if (!child) {
            return fail(std::move(child.error()));
        }
        if (!dry_run) {
            auto listed = list_sub_issues(run.gh, run.repo, parent->number);
            if (!listed) {
                return fail(std::move(listed.error()));
            }
            const bool attached =
                std::ranges::any_of(*listed, [&](const IssueLink &issue) { return issue.id == child->id; });
            if (!attached) {
                if (auto status = attach_sub_issue(run.gh, run.repo, parent->number, child->id); !status) {
                    return fail(std::move(status.error()));
                }
            }
        }
    }
    return std::move(*parent);
}

Result<IssueLink> sync_patch(const SyncRun &run, const fs::path &path, const StatusDocument &document,
                             std::string_view state, GithubLinkage &linkage)
{
    const auto name = item_name(ItemKind::patch, path);
    if (!name) {
        return fail("Invalid patch path: " + display_path(path));
    }
    // The issue carries the whole file, frontmatter included, as it is on disk now.
    auto contents = context::failed_to_read(read_text_file(path), path);
    if (!contents) {
        return fail(std::move(contents.error()));
    }
    return upsert_into(
        run, linkage.issue, patch_title(*name),
        patch_issue_text(*name, document.status, document.summary, display_path(path), *contents), state);
}

// Puts the linkage into the item's status file and changes nothing else there. The file is read again for
// this, under its lock: other commands may have changed it while the `gh` calls ran, and their changes stay.
Status store_links(const fs::path &status_path, const GithubLinkage &linkage)
{
    auto written = update_status_file(
        status_path, [&](StatusDocument &current) { return store_linkage(current, linkage); });
    if (!written) {
        return fail(std::move(written.error()));
    }
    return {};
}

// Syncs one item; returns its output line, or none when the status filter skips it.
Result<std::optional<std::string>> sync_item(const SyncRun &run, const SyncItem &item)
{
    const fs::path status_path = status_file_path(item.kind, item.path);
    auto document = parse_status_file(status_path);
    if (!document) {
        return fail(std::move(document.error()));
    }
    if (run.options.status && document->status != *run.options.status) {
        return std::nullopt;
    }
    GithubLinkage old_linkage;
    if (const auto value = extra_value(*document, "github")) {
        auto read = context::fixed(github_linkage_from_value(*value), context::k_parse_github_linkage);
        if (!read) {
            return fail(std::move(read.error()));
        }
        old_linkage = std::move(*read);
    }
    const bool workstream = item.kind == ItemKind::workstream;
    const std::string name = item_display_name(item.kind, item.path);
    const std::string word(kind_word(item.kind));
    // The changed scope runs unattended on every push, so it only updates issues made on purpose.
    if (run.options.scope == SyncScope::changed &&
        !(workstream ? old_linkage.parent_issue : old_linkage.issue)) {
        return "Skipped unlinked " + word + " in --changed mode: " + name;
    }
    const std::string_view state = document->status == "completed" ? "closed" : "open";
    GithubLinkage linkage = old_linkage;
    auto own = workstream ? sync_workstream(run, item.path, *document, state, linkage)
                          : sync_patch(run, item.path, *document, state, linkage);
    if (run.options.dry_run) {
        if (!own) {
            return fail(std::move(own.error()));
        }
        return "Would sync " + word + ": " + name;
    }
    // Also after a failure: the issues made before it are on GitHub now, and a run that forgot them would
    // make them again. The failure is still what the user sees; a failure to store comes second to it.
    if (linkage != old_linkage) {
        auto stored = store_links(status_path, linkage);
        if (own && !stored) {
            return fail(std::move(stored.error()));
        }
    }
    if (!own) {
        return fail(std::move(own.error()));
    }
    return "Synced " + word + ": " + name + " -> #" + std::to_string(own->number);
}

} // namespace

Result<std::vector<std::string>> github_sync(const fs::path &root, const SyncOptions &options,
                                             const GithubEnvironment &environment)
{
    auto repo = read_settings(root);
    if (!repo) {
        return fail(std::move(repo.error()));
    }
    auto items = items_for(root, options, environment);
    if (!items) {
        return fail(std::move(items.error()));
    }
    if (items->empty()) {
        return std::vector<std::string>{"No tracked items matched the requested GitHub sync scope."};
    }
    const GhContext gh{root, environment.gh_program};
    const SyncRun run{gh, *repo, options};
    std::vector<std::string> lines;
    for (const SyncItem &item : *items) {
        auto line = sync_item(run, item);
        if (!line) {
            return fail(std::move(line.error()));
        }
        if (*line) {
            lines.push_back(std::move(**line));
        }
    }
    if (lines.empty()) {
        return std::vector<std::string>{"No tracked items required GitHub updates."};
    }
    return lines;
}

} // namespace vrw::github
