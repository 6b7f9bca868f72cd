/*
 * Runs the `github` command. `init` writes the repository slug into the settings file and, if
 * asked, the Actions workflow. `sync` checks its flags and hands a scope to the GitHub sync. Both
 * look for the repository root themselves, starting from the current directory. The slug comes
 * from `--repo` when it is given, and otherwise from the remote `origin`. Files are written whole
 * inside the work tree, and missing folders are created first.
 */
#include "commands/github.hpp"

#include "github/repo_slug.hpp"
#include "github/settings.hpp"
#include "github/sync.hpp"
#include "model/repository.hpp"
#include "model/status_document.hpp"
#include "model/templates.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error_context.hpp"
#include "platform/git.hpp"

#include <utility>

namespace vrw::commands {

namespace {

// This prefix is used only when git itself cannot be run, not when git runs and exits
// unsuccessfully.
constexpr context::PathMessage failed_to_read_git_remotes{"Failed to read git remotes from "};

// The path is relative to the root, and the report line shows it in this form.
constexpr std::string_view k_workflow_file = ".github/workflows/vrw-github-sync.yml";

// The repository named by the remote `origin`.
Result<github::RepoSlug> origin_repo(const fs::path &root)
{
    // There are two kinds of failure. Either git could not be run, and the error is wrapped with
    // the root, or git exited unsuccessfully, for instance when there is no `origin`, and the user
    // is told to pass `--repo`.
    auto run = failed_to_read_git_remotes(run_git(root, {"remote", "get-url", "origin"}), root);
    VRW_TRY(run);
    if (!run->success()) {
        return fail(
            "Failed to detect GitHub repository from git remote origin. Re-run with `--repo owner/name`.");
    }
    // An unparseable remote URL is quoted back in the error.
    const std::string url = output_text(run->out);
    auto slug = github::parse_repo_slug(url);
    if (!slug) {
        return fail("Could not parse a GitHub owner/repo from `" + url + "`.");
    }
    return slug;
}

// Writes a file of the work tree at `root` whole, with its missing folders: a link at its place is replaced
// by the file, never written through, and neither may lie outside the work tree or in `.git` ("Failed to
// create {folder}", "Failed to write {path}").
Status write_whole_file(const fs::path &root, const fs::path &path, std::string_view text)
{
    const fs::path folder = path.parent_path();
    auto made = context::failed_to_create(make_new_directories(root, folder), folder);
    VRW_TRY(made);
    made->keep();
    return context::failed_to_write(replace_file_within(root, path, text, AtLink::replace), path);
}

Result<CommandOutput> github_sync_command(const fs::path &cwd, const GithubSyncArgs &args,
                                          const github::GithubEnvironment &environment)
{
    // The checks run in this fixed order, so a target given with both `--all` and `--status`
    // reports the scope conflict. All of them run before the root lookup, so bad flags fail even
    // outside a repository.
    if (args.target && (args.all || args.changed)) {
        return fail("Use either a specific target, `--all`, or `--changed`, not multiple sync scopes.");
    }
    if (args.target && args.status) {
        return fail("`--status` only applies to `--all` or `--changed` sync scopes.");
    }
    if (args.all && args.changed) {
        return fail("Use either `--all` or `--changed`, not both.");
    }
    github::SyncOptions options;
    options.target = args.target;
    options.status = args.status;
    // `--changed` gives `changed`, otherwise `--all` gives `all`, and otherwise the scope is
    // `target`. With no flags at all, the scope is `target` and no target is set.
    options.scope = args.changed ? github::SyncScope::changed
                    : args.all   ? github::SyncScope::all
                                 : github::SyncScope::target;
    options.dry_run = args.dry_run;
    // The status filter is checked before the root is searched for, so an unknown status fails
    // even outside a repository.
    if (options.status) {
        VRW_TRY(model::check_status(*options.status));
    }
    auto root = model::find_repo_root(cwd);
    VRW_TRY(root);
    auto lines = github::github_sync(*root, options, environment);
    VRW_TRY(lines);
    CommandOutput output;
    for (const std::string &line : *lines) {
        output.push_back(line);
    }
    return output;
}

} // namespace

Result<CommandOutput> run_github(const CommandPlace &place, const GithubArgs &args)
{
    return run_github(place, args, github::read_github_environment());
}

Result<CommandOutput> run_github(const CommandPlace &place, const GithubArgs &args,
                                 const github::GithubEnvironment &environment)
{
    const fs::path &cwd = place.cwd;
    // `init` never uses the environment; it finds the root and turns the boolean flag into
    // `AutoSync`.
    if (const auto *init = std::get_if<GithubInitArgs>(&args.command)) {
        auto root = model::find_repo_root(cwd);
        VRW_TRY(root);
        return github_init(*root, init->repo,
                           init->enable_auto_sync ? AutoSync::enabled : AutoSync::disabled);
    }
    return github_sync_command(cwd, std::get<GithubSyncArgs>(args.command), environment);
}

Result<CommandOutput> github_init(const fs::path &root, const std::optional<std::string> &repo,
                                  AutoSync auto_sync)
{
    // An explicit `--repo` is parsed in place of reading the remote, and one check covers a
    // failure from either source.
    auto slug = repo ? github::parse_repo_slug(*repo) : origin_repo(root);
    VRW_TRY(slug);
    github::GithubConfig config;
    config.enabled = true;
    config.repo = slug->text();
    // The default sync mode is stored even when auto-sync is off.
    config.auto_sync = {auto_sync == AutoSync::enabled, github::default_sync_mode()};

    auto text = github::serialize_github_config(config);
    VRW_TRY(text);
    // The settings file is written before the workflow, so a failure while writing the workflow
    // leaves the settings already written.
    VRW_TRY(write_whole_file(root, root / github::k_settings_file, *text));
    CommandOutput lines{"Initialized GitHub issue support for " + config.repo,
                        "Config: " + std::string(github::k_settings_file)};
    // Without auto-sync, no workflow file is written and any workflow file already there is left
    // as it is.
    if (auto_sync == AutoSync::disabled) {
        lines.push_back("Auto-sync is disabled. Re-run with `--enable-auto-sync` when you want the GitHub "
                        "Action scaffold.");
        return lines;
    }
    if (auto written = write_whole_file(root, root / k_workflow_file,
                                        model::templates::get("github/vrw-github-sync.yml"));
        !written) {
        return fail(std::move(written.error()));
    }
    // This line is reached only after both files are written, making the third report line.
    lines.push_back("Auto-sync workflow: " + std::string(k_workflow_file));
    return lines;
}

} // namespace vrw::commands
