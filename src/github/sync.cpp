#include "github/sync.hpp"

#include "github/gh_api.hpp"
#include "github/issue_text.hpp"
#include "github/linkage.hpp"
#include "github/messages.hpp"
#include "github/settings.hpp"
#include "github/sync_items.hpp"
#include "github/sync_lock.hpp"
#include "model/documents.hpp"
#include "model/status_document.hpp"
#include "model/status_update.hpp"
#include "platform/unicode.hpp"
#include "platform/work_tree.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace vrw::github {

namespace {

// What every item of one run shares.
struct SyncRun {
    const WorkTree &tree; // opened once for every read and write of the run
    const GhContext &gh;
    const RepoSlug &repo;
    const SyncOptions &options;
};

Result<RepoSlug> read_settings(const fs::path &root)
{
    const fs::path path = root / k_settings_file;
    auto text = context::failed_to_read(read_text_file(path), path);
    VRW_TRY(text);
    auto config = invalid(deserialize_github_config(*text), path);
    VRW_TRY(config);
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

// A file whose text goes into an issue (status file, planning document, patch file), read only where it lies
// in the work tree once every link is followed and outside `.git`: a clone may hold a link to a secret.
Result<std::string> read_published(const SyncRun &run, const fs::path &path)
{
    return context::failed_to_read(read_text_file_within(run.tree, path), path);
}

// The member of a linkage that holds the item's own issue link: a patch's `issue`, a workstream's
// `parent_issue`.
std::optional<IssueLink> GithubLinkage::*own_link(model::ItemKind kind)
{
    return kind == model::ItemKind::patch ? &GithubLinkage::issue : &GithubLinkage::parent_issue;
}

// An item's issue links while its issues are synced: those known so far, and those its status file holds.
class ItemLinks {
  public:
    ItemLinks(const WorkTree &tree, fs::path status_path, model::ItemKind kind, const GithubLinkage &stored)
        : m_tree(tree), m_status_path(std::move(status_path)), m_kind(kind), m_current(stored),
          m_stored(stored)
    {
    }

    // The link known so far of the item's own issue when `sub_issue` is empty, else of the sub-issue of the
    // planning document `sub_issue`.
    std::optional<IssueLink> link(std::string_view sub_issue) const
    {
        if (sub_issue.empty()) {
            return m_current.*own_link(m_kind);
        }
        const auto found = m_current.sub_issues.find(std::string(sub_issue));
        if (found == m_current.sub_issues.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // Keeps `issue` as the link of the issue that `sub_issue` names, as for `link`.
    void set(std::string_view sub_issue, IssueLink issue)
    {
        if (sub_issue.empty()) {
            m_current.*own_link(m_kind) = std::move(issue);
        } else {
            m_current.sub_issues.insert_or_assign(std::string(sub_issue), std::move(issue));
        }
    }

    // Writes the links known so far into the status file when they differ from those it holds, and changes
    // nothing else there. The file is read again for this, under its lock: other commands may have changed
    // it while the `gh` calls ran, and their changes stay.
    Status store()
    {
        if (m_current == m_stored) {
            return {};
        }
        auto written = model::update_status_file(m_tree, m_status_path, [&](model::StatusDocument &document) {
            return store_linkage(document, m_current);
        });
        VRW_TRY(written);
        m_stored = m_current;
        return {};
    }

  private:
    const WorkTree &m_tree;
    fs::path m_status_path;
    model::ItemKind m_kind;
    GithubLinkage m_current;
    GithubLinkage m_stored;
};

// Creates the issue that `sub_issue` names in `links` (as `ItemLinks::link` reads it), or updates it when
// its link is known, keeps the link of the last reply in `links` and returns it. A new issue's link is stored
// in the status file as soon as the call that created it returns, before the next call: a run cut short at
// any moment (a failure, a kill, a power cut) leaves at most the issue whose creation was under way without
// a link, and the next run updates every other one instead of making it again. A dry run makes no call and
// returns the known link, or the placeholder link (id 0, number 0, no URL).
Result<IssueLink> sync_issue(const SyncRun &run, ItemLinks &links, std::string_view sub_issue,
                             std::string_view title, std::string_view body, std::string_view state)
{
    const std::optional<IssueLink> known = links.link(sub_issue);
    if (run.options.dry_run) {
        return known.value_or(IssueLink{});
    }
    if (known) {
        auto updated = update_issue(run.gh, run.repo, known->number, title, body, state);
        VRW_TRY(updated);
        links.set(sub_issue, *updated);
        return updated;
    }
    auto created = create_issue(run.gh, run.repo, title, body);
    VRW_TRY(created);
    links.set(sub_issue, *created);
    VRW_TRY(links.store());
    // GitHub creates issues open; a closed one takes a second call.
    if (state != "closed") {
        return created;
    }
    auto closed = update_issue(run.gh, run.repo, created->number, title, body, state);
    VRW_TRY(closed);
    links.set(sub_issue, *closed);
    return closed;
}

// Syncs the parent issue and the four document sub-issues; returns the parent's link. Each link goes into
// `links` as soon as its call returns, so that after a failure `links` holds every issue made so far.
Result<IssueLink> sync_workstream(const SyncRun &run, const fs::path &path,
                                  const model::StatusDocument &document, std::string_view state,
                                  ItemLinks &links)
{
    const auto folder = model::item_name(model::ItemKind::workstream, path);
    if (!folder) {
        return fail("Invalid workstream path: " + display_path(path));
    }
    // Every planning document is read before the first call, so that one that cannot be read fails the item
    // before any issue is created or changed.
    std::array<std::string, model::k_synced_files.size()> documents;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const fs::path artifact_path = model::document_path(path, model::k_synced_files[i]);
        auto contents = read_published(run, artifact_path);
        VRW_TRY(contents);
        documents[i] = std::move(*contents);
    }
    const bool dry_run = run.options.dry_run;
    auto parent = sync_issue(
        run, links, {}, workstream_title(*folder),
        workstream_issue_text(*folder, document.status, document.summary, display_path(path)), state);
    VRW_TRY(parent);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::string_view file = model::k_synced_files[i];
        const fs::path artifact_path = model::document_path(path, file);
        auto child = sync_issue(
            run, links, file, artifact_title(*folder, file),
            artifact_issue_text(*folder, file, document.status, display_path(artifact_path), documents[i]),
            state);
        VRW_TRY(child);
        if (!dry_run) {
            auto listed = list_sub_issues(run.gh, run.repo, parent->number);
            VRW_TRY(listed);
            const bool attached =
                std::ranges::any_of(*listed, [&](const IssueLink &issue) { return issue.id == child->id; });
            if (!attached) {
                VRW_TRY(attach_sub_issue(run.gh, run.repo, parent->number, child->id));
            }
        }
    }
    return std::move(*parent);
}

Result<IssueLink> sync_patch(const SyncRun &run, const fs::path &path, const model::StatusDocument &document,
                             std::string_view state, ItemLinks &links)
{
    const auto name = model::item_name(model::ItemKind::patch, path);
    if (!name) {
        return fail("Invalid patch path: " + display_path(path));
    }
    // The issue carries the whole file, frontmatter included, as it is on disk now.
    auto contents = read_published(run, path);
    VRW_TRY(contents);
    return sync_issue(
        run, links, {}, patch_title(*name),
        patch_issue_text(*name, document.status, document.summary, display_path(path), *contents), state);
}

// True when syncing the item creates an issue: one of its own links is missing.
bool creates_issue(model::ItemKind kind, const GithubLinkage &linkage)
{
    if (kind == model::ItemKind::patch) {
        return !linkage.issue;
    }
    return !linkage.parent_issue || std::ranges::any_of(model::k_synced_files, [&](std::string_view file) {
        return !linkage.sub_issues.contains(std::string(file));
    });
}

// Syncs one item; returns its output line, or none when the status filter skips it.
Result<std::optional<std::string>> sync_item(const SyncRun &run, const SyncItem &item)
{
    const fs::path status_path = model::status_file_path(item.kind, item.path);
    auto status_text = read_published(run, status_path);
    VRW_TRY(status_text);
    auto document = model::parse_status_text(*status_text, status_path);
    VRW_TRY(document);
    if (run.options.status && document->status != *run.options.status) {
        return std::nullopt;
    }
    GithubLinkage old_linkage;
    if (const auto value = model::extra_value(*document, k_linkage_key)) {
        auto read = context::fixed(github_linkage_from_value(*value), k_parse_github_linkage);
        VRW_TRY(read);
        old_linkage = std::move(*read);
    }
    const bool workstream = item.kind == model::ItemKind::workstream;
    const std::string name = model::item_display_name(item.kind, item.path);
    const std::string word(model::kind_word(item.kind));
    // The changed scope runs unattended on every push, so it only updates issues made on purpose.
    if (run.options.scope == SyncScope::changed &&
        !(workstream ? old_linkage.parent_issue : old_linkage.issue)) {
        return "Skipped unlinked " + word + " in --changed mode: " + name;
    }
    // A new issue's link is stored at once; a status file that cannot take it would leave an issue behind
    // on every run, so it is checked before the first call.
    if (!run.options.dry_run && creates_issue(item.kind, old_linkage)) {
        VRW_TRY(model::check_status_file_writable(run.tree, status_path));
    }
    const std::string_view state = document->status == "completed" ? "closed" : "open";
    ItemLinks links(run.tree, status_path, item.kind, old_linkage);
    auto own = workstream ? sync_workstream(run, item.path, *document, state, links)
                          : sync_patch(run, item.path, *document, state, links);
    if (run.options.dry_run) {
        VRW_TRY(own);
        return "Would sync " + word + ": " + name;
    }
    // New issues are stored already; what is left are the links that updates refreshed. They are stored
    // also after a failure, which is still what the user sees: a failure to store comes second to it.
    if (auto stored = links.store(); own && !stored) {
        return fail(std::move(stored.error()));
    }
    VRW_TRY(own);
    return "Synced " + word + ": " + name + " -> #" + std::to_string(own->number);
}

} // namespace

Result<std::vector<std::string>> github_sync(const fs::path &root, const SyncOptions &options,
                                             const GithubEnvironment &environment)
{
    auto repo = read_settings(root);
    VRW_TRY(repo);
    auto items = items_for(root, options, environment);
    VRW_TRY(items);
    if (items->empty()) {
        return std::vector<std::string>{"No tracked items matched the requested GitHub sync scope."};
    }
    // A second run waits here for the first to end, then reads the links it stored. A dry run changes
    // nothing, so it does not wait.
    std::optional<ExclusiveLock> one_run_at_a_time;
    if (!options.dry_run) {
        auto lock = lock_sync(root);
        VRW_TRY(lock);
        one_run_at_a_time.emplace(std::move(*lock));
    }
    auto tree = context::failed_to_read(WorkTree::at(root), root);
    VRW_TRY(tree);
    const GhContext gh{root, environment.gh_program};
    const SyncRun run{*tree, gh, *repo, options};
    std::vector<std::string> lines;
    for (const SyncItem &item : *items) {
        auto line = sync_item(run, item);
        VRW_TRY(line);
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
