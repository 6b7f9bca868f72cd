// `github init`, the Actions workflow file, and the `github` command run through the built program.

#include "commands/github.hpp"
#include "e2e_support.hpp"
#include "github/fake_gh.hpp"
#include "model/templates.hpp"
#include "platform/process.hpp"
#include "platform/yaml.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vrw::commands {
namespace {

// The line `github init` prints where the workflow path would go when auto-sync is off; the tests
// append it after the config line.
const std::string k_disabled =
    "Auto-sync is disabled. Re-run with `--enable-auto-sync` when you want the GitHub Action scaffold.";
// Path relative to the repository root; init writes the workflow template here only when auto-sync
// is enabled.
const std::string k_workflow_path = ".github/workflows/vrw-github-sync.yml";

// Runs git in `root` with stdin closed. Its ASSERT_TRUE only returns from this helper, so a git
// failure is recorded but the calling test keeps going.
void git(const fs::path &root, std::vector<std::string> args)
{
    ProcessRequest request{{"git"}, root, StdinMode::closed, {}, {}};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    auto run = run_process(request);
    // When git started, the failure message is its standard error; when it could not be spawned,
    // the message is the spawn error's cause.
    ASSERT_TRUE(run && run->success()) << (run ? run->err : run.error().cause.message());
}

TEST(GithubInit, WritesTheSettingsAndOnRequestTheWorkflow)
{
    test::TempRepo repo;
    // With auto-sync disabled, init writes only the config, which records `auto_sync.enabled:
    // false`, and creates no `.github` folder.
    EXPECT_EQ(test::lines_or_error(github_init(repo.path(), "acme/widgets", AutoSync::disabled)),
              "Initialized GitHub issue support for acme/widgets\nConfig: workflow/github.yml\n" +
                  k_disabled + "\n");
    EXPECT_EQ(test::read(repo.path(), "workflow/github.yml"),
              "enabled: true\nrepo: acme/widgets\nauto_sync:\n  enabled: false\n  mode: changed\n");
    EXPECT_FALSE(fs::exists(repo.path() / ".github"));
    EXPECT_FALSE(fs::exists(repo.path() / "workflow/workstreams")); // nothing else of the layout

    fs::create_directory(repo.path() / "sub");
    // Run from a subfolder, the repository root is found by walking up. The repository is given as
    // a URL with a leading space and a trailing newline, yet it is reduced to `o/n`; the `true`
    // field turns auto-sync on.
    EXPECT_EQ(
        test::lines_or_error(run_github(test::place({}, repo.path() / "sub"),
                                        GithubArgs{GithubInitArgs{" https://github.com/o/n.git\n", true}})),
        "Initialized GitHub issue support for o/n\nConfig: workflow/github.yml\nAuto-sync workflow: " +
            k_workflow_path + "\n");
    EXPECT_EQ(test::read(repo.path(), "workflow/github.yml"),
              "enabled: true\nrepo: o/n\nauto_sync:\n  enabled: true\n  mode: changed\n");
    // The workflow file must match the built-in template byte for byte.
    EXPECT_EQ(test::read(repo.path(), k_workflow_path), model::templates::get("github/vrw-github-sync.yml"));

    // Without the flag the workflow file stays where it is.
    ASSERT_TRUE(github_init(repo.path(), "o/n", AutoSync::disabled));
    // A later init without the flag leaves the workflow file in place but writes `enabled: false`
    // back into the config.
    EXPECT_TRUE(fs::exists(repo.path() / k_workflow_path));
    EXPECT_NE(test::read(repo.path(), "workflow/github.yml").find("  enabled: false\n"), std::string::npos);

    // Three path segments are rejected, because only `owner/name` is accepted.
    EXPECT_EQ(test::lines_or_error(github_init(repo.path(), "o/n/x", AutoSync::enabled)),
              "error: GitHub repository must use owner/name format.");
    test::TempDir outside;
    // A plain temporary folder has no git repository above it, so the root lookup fails before
    // anything is written.
    EXPECT_EQ(
        test::lines_or_error(
            run_github(test::place({}, outside.path()), GithubArgs{GithubInitArgs{"o/n", false}})),
        "error: Repository root not found from the current working directory. Run this command from inside "
        "a git repository or worktree.");

    fs::remove(repo.path() / "workflow/github.yml");
    // A directory at the config's path makes the write fail; the error names the full path.
    fs::create_directory(repo.path() / "workflow/github.yml");
    EXPECT_EQ(test::lines_or_error(github_init(repo.path(), "o/n", AutoSync::disabled)),
              "error: Failed to write " + (repo.path() / "workflow/github.yml").string());
}

TEST(GithubInit, ReadsTheRepositoryFromTheOriginRemote)
{
    test::TempDir dir;
    const fs::path root = dir.path();
    // A fresh repository with no origin remote gives the detection error that suggests `--repo`.
    git(root, {"init", "-q"});
    EXPECT_EQ(
        test::lines_or_error(github_init(root, std::nullopt, AutoSync::disabled)),
        "error: Failed to detect GitHub repository from git remote origin. Re-run with `--repo owner/name`.");
    git(root, {"remote", "add", "origin", "git@github.com:acme/widgets.git"});
    EXPECT_EQ(test::lines_or_error(github_init(root, std::nullopt, AutoSync::disabled)),
              "Initialized GitHub issue support for acme/widgets\nConfig: workflow/github.yml\n" +
                  k_disabled + "\n");
    git(root, {"remote", "set-url", "origin", "https://gitlab.com/acme/widgets.git"});
    // A host other than github.com is refused, and the error quotes the remote URL as given.
    EXPECT_EQ(test::lines_or_error(github_init(root, std::nullopt, AutoSync::disabled)),
              "error: Could not parse a GitHub owner/repo from `https://gitlab.com/acme/widgets.git`.");
}

TEST(GithubInit, WorkflowFileRunsTheSyncOnPushesWithTheWholeHistory)
{
    const std::string_view text = model::templates::get("github/vrw-github-sync.yml");
    // A final newline and no carriage returns keep the file identical across platforms and git
    // checkouts.
    ASSERT_TRUE(text.ends_with("\n"));
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    std::vector<std::string> lines;
    std::istringstream stream{std::string(text)};
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    // The lines the program chooses: the name, the checkout step with its history, and the last two lines.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "name: Varnel GitHub Sync");
    // The checkout step is found by its exact text, indentation included, so re-indenting the
    // template breaks this lookup.
    const auto checkout = std::find(lines.begin(), lines.end(), "      - name: Checkout");
    // Guards the slice below: the three lines after the checkout step must exist. For example,
    // checkout at index 5 needs at least 9 lines.
    ASSERT_LE(checkout + 4, lines.end());
    EXPECT_EQ(std::vector<std::string>(checkout + 1, checkout + 4),
              (std::vector<std::string>{"        uses: actions/checkout@v4",
                                        "        with:", "          fetch-depth: 0"}));
    EXPECT_EQ(lines[lines.size() - 2], "      - name: Sync changed GitHub issue mirrors");
    EXPECT_TRUE(lines.back().starts_with("        run: ")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with("vrw github sync --changed")) << lines.back();

    // As GitHub reads it: pushes to main under workflow/ and manual runs; one job with read-only contents and
    // the run's token, whose steps are named and whose last step runs the sync.
    auto parsed = yaml::parse(text);
    // Fails with the parser's message on an error, or with "empty" when parsing succeeded but
    // produced no document.
    ASSERT_TRUE(parsed && *parsed) << (parsed ? "empty" : parsed.error().message());
    // Linear search of a mapping's keys; returns a copy of the value, or a default-constructed
    // value when no key matches.
    const auto member = [](const yaml::Value &mapping, std::string_view key) {
        for (const auto &[k, v] : mapping.as_mapping()) {
            if (k.as_string() == key) {
                return v;
            }
        }
        return yaml::Value();
    };
    const auto strings = [](const yaml::Value &sequence) {
        std::vector<std::string> out;
        for (const yaml::Value &item : sequence.as_sequence()) {
            out.push_back(item.as_string());
        }
        return out;
    };
    const yaml::Value push = member(member(**parsed, "on"), "push");
    EXPECT_EQ(strings(member(push, "branches")), std::vector<std::string>{"main"});
    EXPECT_EQ(strings(member(push, "paths")),
              (std::vector<std::string>{"workflow/**", "workflow/github.yml"}));
    // A bare `workflow_dispatch:` key with no settings reads as null.
    EXPECT_TRUE(member(member(**parsed, "on"), "workflow_dispatch").is_null());
    const yaml::Value job = member(member(**parsed, "jobs"), "sync");
    // The job is skipped when the GitHub Actions bot pushed, so the sync's own commits do not
    // trigger another run.
    EXPECT_EQ(member(job, "if").as_string(), "github.actor != 'github-actions[bot]'");
    EXPECT_EQ(member(job, "runs-on").as_string(), "ubuntu-latest");
    EXPECT_EQ(member(member(job, "permissions"), "contents").as_string(), "read");
    EXPECT_EQ(member(member(job, "permissions"), "issues").as_string(), "write");
    EXPECT_EQ(member(member(job, "env"), "GH_TOKEN").as_string(), "${{ github.token }}");
    const yaml::Sequence &steps = member(job, "steps").as_sequence();
    // Exactly four steps are expected. Each step needs a name and either `uses` or `run`.
    ASSERT_EQ(steps.size(), 4u);
    for (const yaml::Value &step : steps) {
        EXPECT_TRUE(member(step, "name").is_string());
        EXPECT_TRUE(member(step, "uses").is_string() || member(step, "run").is_string());
    }
    // `fetch-depth: 0` must parse as the integer 0, which asks checkout for the whole history.
    EXPECT_EQ(member(member(steps[0], "with"), "fetch-depth").as_int64(), 0);
    // The parsed `run` value equals the raw text after the prefix, so the command is an unquoted
    // plain scalar.
    EXPECT_EQ(member(steps[3], "run").as_string(),
              lines.back().substr(std::string_view("        run: ").size()));
}

// The built program, with the fake client named through the environment.
test::Run run_vrw(const std::vector<std::string> &args, const fs::path &cwd, std::vector<std::string> env)
{
    // `VRW_BINARY` is the built program's path. In `env`, a `NAME=value` entry sets a variable and
    // a bare `NAME` removes it, as the "unset" case below relies on.
    ProcessRequest request{{VRW_BINARY}, cwd, StdinMode::closed, {}, std::move(env)};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    auto run = run_process(request);
    // On a spawn failure the failure is recorded, and status -1 with empty output is returned so
    // the caller's assertions still run.
    if (!run) {
        ADD_FAILURE() << run.error().cause.message();
        return {-1, {}, {}};
    }
    return {run->exit_code, run->out, run->err};
}

TEST(GithubEndToEnd, InitThenSyncTwice)
{
    test::TempRepo repo;
    // Points the program at the fake client and removes `GITHUB_EVENT_PATH` from the child's
    // environment.
    const std::vector<std::string> env = {"VARNEL_WORKFLOW_GH_BIN=" + test::FakeGh::program(),
                                          "GITHUB_EVENT_PATH"};
    test::Run init =
        run_vrw({"github", "init", "--repo", "owner/name", "--enable-auto-sync"}, repo.path(), env);
    EXPECT_EQ(init.status, 0);
    EXPECT_EQ(init.out, "Initialized GitHub issue support for owner/name\nConfig: workflow/github.yml\n"
                        "Auto-sync workflow: .github/workflows/vrw-github-sync.yml\n");
    EXPECT_EQ(init.err, "");
    EXPECT_TRUE(fs::is_regular_file(repo.path() / k_workflow_path));

    // The workstream has a status file and four documents, so the sync has sub-issue material to
    // mirror.
    test::write(repo.path(), "workflow/workstreams/001-login-flow/STATUS.md", test::status_text("open"));
    for (const char *file : {"spec.md", "ux.md", "plan.md", "tasks.md"}) {
        test::write(repo.path(), fs::path("workflow/workstreams/001-login-flow") / file, "text\n");
    }
    // `001` selects the workstream by its number prefix; the first sync creates parent issue #1
    // through the fake.
    const test::Run first = run_vrw({"github", "sync", "001"}, repo.path(), env);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "Synced workstream: 001-login-flow -> #1\n");
    const std::string status = test::read(repo.path(), "workflow/workstreams/001-login-flow/STATUS.md");
    // STATUS.md gains a `github` block holding the parent issue's id, number and URL, with
    // `sub_issues` keyed by file name.
    EXPECT_NE(status.find("github:\n  issue: null\n  parent_issue:\n    id: 9001\n    number: 1\n"
                          "    url: https://github.com/owner/name/issues/1\n  sub_issues:\n    plan.md:\n"),
              std::string::npos)
        << status;
    const test::Run second = run_vrw({"github", "sync", "001"}, repo.path(), env);
    EXPECT_EQ(second.status, 0) << second.err;
    // A second sync reports the same result and leaves STATUS.md byte-identical, so the sync is
    // idempotent on disk.
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(test::read(repo.path(), "workflow/workstreams/001-login-flow/STATUS.md"), status);
    // 22 calls in total, read from the fake's record in the repository, across both syncs.
    EXPECT_EQ(test::FakeGh(repo.path()).calls().size(), 13u + 9u);

    // The client: the variable's value even when empty, else `gh` from the search path.
    const test::Run empty = run_vrw({"github", "sync", "001"}, repo.path(), {"VARNEL_WORKFLOW_GH_BIN="});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "Failed to spawn ``.\n");
    // With the variable removed, the program looks up `gh` on the search path; an empty-of-`gh`
    // PATH makes that spawn fail.
    const test::Run unset =
        run_vrw({"github", "sync", "001"}, repo.path(), {"VARNEL_WORKFLOW_GH_BIN", "PATH=/nonexistent"});
    EXPECT_EQ(unset.err, "Failed to spawn `gh`.\n");

    const test::Run scopes = run_vrw({"github", "sync", "001", "--all"}, repo.path(), env);
    // A target combined with `--all` exits with status 2, apart from the status 1 of the errors
    // reported by the command itself.
    EXPECT_EQ(scopes.status, 2);
    const test::Run status_with_target =
        run_vrw({"github", "sync", "001", "--status", "open"}, repo.path(), env);
    // `--status` filters only the `--all` and `--changed` scopes, so combining it with a single
    // target is an error.
    EXPECT_EQ(status_with_target.status, 1);
    EXPECT_EQ(status_with_target.err, "`--status` only applies to `--all` or `--changed` sync scopes.\n");
}

} // namespace
} // namespace vrw::commands
