#include "commands/hooks.hpp"
#include "model/naming.hpp"
#include "model/templates.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace vrw::commands {
namespace {

const std::string k_old_date = "2000-01-01";
const std::string k_zeros(40, '0');

// Git isolated from the machine's configuration and from a git process that may be running these tests.
const std::vector<std::string> k_git_env = {
    "GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "GIT_DIR", "GIT_WORK_TREE",
    "GIT_INDEX_FILE",        "GIT_OBJECT_DIRECTORY"};

ProcessResult run_in(const fs::path &cwd, std::vector<std::string> argv, std::string input = {},
                     const std::vector<std::string> &extra_env = {})
{
    ProcessRequest request;
    request.argv = std::move(argv);
    request.cwd = cwd;
    request.stdin_mode = StdinMode::text;
    request.input = std::move(input);
    request.env = k_git_env;
    request.env.insert(request.env.end(), extra_env.begin(), extra_env.end());
    auto result = run_process(request);
    if (!result) {
        throw std::runtime_error("cannot run " + request.argv[0] + ": " + result.error().cause.message());
    }
    return std::move(*result);
}

// Runs git in `cwd`; a failure fails the test. Returns the trimmed standard output.
std::string git(const fs::path &cwd, std::vector<std::string> args)
{
    args.insert(args.begin(), "git");
    const ProcessResult result = run_in(cwd, args);
    EXPECT_TRUE(result.success()) << args[1] << ": " << result.err;
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

std::string status_text(const std::string &date, std::string_view eol = "\n")
{
    std::string text;
    for (const std::string &line :
         {std::string("---"), std::string("status: open"), std::string("summary: A"), "updated: " + date,
          std::string("---"), std::string(""), std::string("# Status")}) {
        text += line;
        text += eol;
    }
    return text;
}

// A real git repository with an initialised workflow layout.
class GitRepo : public test::TempDir {
  public:
    GitRepo()
    {
        git({"init", "-q", "-b", "main"});
        git({"config", "user.name", "Test"});
        git({"config", "user.email", "test@example.com"});
        git({"config", "commit.gpgsign", "false"});
    }

    fs::path hooks() const { return path() / ".git/hooks"; }
    std::string git(std::vector<std::string> args) const
    {
        return vrw::commands::git(path(), std::move(args));
    }
    void commit_all(const std::string &message) const
    {
        git({"add", "-A"});
        git({"commit", "-q", "-m", message});
    }
    // The file as recorded in the last commit.
    std::string committed(const std::string &relative) const
    {
        return git({"show", "HEAD:" + relative}) + "\n";
    }
};

CommandOutput expected_lines(const fs::path &hooks, std::string_view pre_commit, std::string_view pre_push)
{
    return {
        "Installed Varnel Workflow git hooks.",
        "- " + (hooks / "pre-commit").string() + " (" + std::string(pre_commit) + ")",
        "- " + (hooks / "pre-push").string() + " (" + std::string(pre_push) + ")",
        "These hooks refresh `updated` metadata on commit and remind you to review status before pushing."};
}

mode_t mode_of(const fs::path &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(HooksInstall, WritesExecutableHooksThenFindsThemCurrent)
{
    for (const char *name : {"hooks/pre-commit", "hooks/pre-push"}) {
        const std::string_view text = model::templates::get(name);
        EXPECT_TRUE(text.starts_with("#!/usr/bin/env python3\n")) << name;
        EXPECT_EQ(text.find('\r'), std::string_view::npos) << name;
    }
    GitRepo repo;
    const fs::path hooks = repo.hooks();
    fs::remove_all(hooks); // created again with its parents
    EXPECT_EQ(run_hooks_install(repo.path(), ExistingHook::keep).value(),
              expected_lines(hooks, "installed", "installed"));
    EXPECT_EQ(test::read(hooks, "pre-commit"), model::templates::get("hooks/pre-commit"));
    EXPECT_EQ(test::read(hooks, "pre-push"), model::templates::get("hooks/pre-push"));
    EXPECT_EQ(mode_of(hooks / "pre-commit") & 0111, 0111);
    EXPECT_EQ(mode_of(hooks / "pre-push") & 0111, 0111);

    EXPECT_EQ(run_hooks_install(repo.path(), ExistingHook::keep).value(),
              expected_lines(hooks, "already current", "already current"));
    EXPECT_EQ(run_hooks_install(repo.path(), ExistingHook::overwrite).value(),
              expected_lines(hooks, "already current", "already current"));
}

// `make install` installs the packages of the build set in scripts/install-deps (its first `packages=` line).
// The interpreter the hooks start must be one of them, or every commit fails once the hooks are installed.
TEST(HooksInstall, MakeInstallInstallsTheHooksInterpreter)
{
    const std::string script = test::read(fs::path(VRW_TESTS_DIR).parent_path() / "scripts", "install-deps");
    const std::size_t start = script.find("\npackages=\"");
    ASSERT_NE(start, std::string::npos);
    const std::size_t first = start + std::string_view("\npackages=\"").size();
    std::istringstream words(script.substr(first, script.find('"', first) - first));
    const std::set<std::string> build_set{std::istream_iterator<std::string>(words), {}};
    for (const char *name : {"hooks/pre-commit", "hooks/pre-push"}) {
        const std::string_view text = model::templates::get(name);
        const std::string_view shebang = "#!/usr/bin/env ";
        ASSERT_TRUE(text.starts_with(shebang)) << name;
        const std::string interpreter(text.substr(shebang.size(), text.find('\n') - shebang.size()));
        EXPECT_TRUE(build_set.contains(interpreter)) << name << " needs " << interpreter;
    }
}

TEST(HooksInstall, DifferingHooksNeedForce)
{
    GitRepo repo;
    const fs::path hooks = repo.hooks();
    const std::string differs_prefix = "Hook already exists and differs: ";
    const std::string differs_suffix = ". Re-run with `--force` to overwrite it.";

    // A differing pre-commit stops the run before pre-push is looked at.
    test::write(hooks, "pre-commit", "#!/bin/sh\n");
    auto refused = run_hooks_install(repo.path(), ExistingHook::keep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), differs_prefix + (hooks / "pre-commit").string() + differs_suffix);
    EXPECT_FALSE(fs::exists(hooks / "pre-push"));

    // With force both differing files are rewritten, and an overwritten file becomes executable.
    test::write(hooks, "pre-push", "old\n");
    ASSERT_EQ(mode_of(hooks / "pre-push") & 0111, 0);
    EXPECT_EQ(run_hooks_install(repo.path(), ExistingHook::overwrite).value(),
              expected_lines(hooks, "installed", "installed"));
    EXPECT_EQ(test::read(hooks, "pre-commit"), model::templates::get("hooks/pre-commit"));
    EXPECT_EQ(test::read(hooks, "pre-push"), model::templates::get("hooks/pre-push"));
    EXPECT_EQ(mode_of(hooks / "pre-push") & 0111, 0111);

    // A differing pre-push with a current pre-commit: a failure, and pre-commit is not touched.
    test::write(hooks, "pre-push", "edited\n");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(hooks / "pre-commit", old_time);
    refused = run_hooks_install(repo.path(), ExistingHook::keep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), differs_prefix + (hooks / "pre-push").string() + differs_suffix);
    EXPECT_EQ(fs::last_write_time(hooks / "pre-commit"), old_time);
    EXPECT_EQ(test::read(hooks, "pre-push"), "edited\n");

    // A hook that is not UTF-8 text cannot be compared, so not even force replaces it.
    test::write(hooks, "pre-commit", "\xff\xfe");
    refused = run_hooks_install(repo.path(), ExistingHook::overwrite);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Failed to read " + (hooks / "pre-commit").string());
    EXPECT_EQ(test::read(hooks, "pre-commit"), "\xff\xfe");
}

// The command's `--force` is what lets a differing hook be overwritten.
TEST(HooksInstall, CommandOverwritesOnlyWithForce)
{
    GitRepo repo;
    const fs::path hooks = repo.hooks();
    test::write(hooks, "pre-commit", "#!/bin/sh\n");
    EXPECT_FALSE(run_hooks(test::place(repo.path()), HooksArgs{}));
    EXPECT_EQ(test::read(hooks, "pre-commit"), "#!/bin/sh\n");
    EXPECT_EQ(run_hooks(test::place(repo.path()), HooksArgs{HooksInstallArgs{true}}).value(),
              expected_lines(hooks, "installed", "installed"));
}

// A link at a hook's place may lead to a script that other repositories share, or to nothing yet: it is never
// written through. Without force it is refused like any differing hook; with force the link itself becomes a
// regular, executable hook, and what it led to stays as it was.
TEST(HooksInstall, LinksAtAHooksPlaceAreReplacedNeverWrittenThrough)
{
    struct Case {
        std::string name;
        std::string hooks_path;          // core.hooksPath; empty: git's own folder
        std::string hook;                // the hook that is a link
        std::optional<std::string> held; // what its target holds; none: the link dangles
        std::string pre_commit_forced, pre_push_forced;
    };
    const std::string builtin(model::templates::get("hooks/pre-commit"));
    const std::vector<Case> cases = {
        {"dangling pre-push", "", "pre-push", std::nullopt, "already current", "installed"},
        {"pre-commit shared with other repositories", "", "pre-commit", "#!/bin/sh\nshared\n", "installed",
         "installed"},
        {"pre-commit holding our hook", "", "pre-commit", builtin, "installed", "installed"},
        {"hooks folder in the work tree, its pre-commit a link out", ".githooks", "pre-commit",
         "#!/bin/sh\nshared\n", "installed", "installed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepo repo;
        test::TempDir elsewhere;
        const fs::path target = elsewhere.path() / "x";
        if (c.held) {
            test::write(elsewhere.path(), "x", *c.held);
        }
        fs::path hooks = repo.hooks();
        if (!c.hooks_path.empty()) {
            repo.git({"config", "core.hooksPath", c.hooks_path});
            hooks = repo.path() / c.hooks_path;
        }
        fs::create_directories(hooks);
        fs::create_symlink(target, hooks / c.hook);

        EXPECT_EQ(test::lines_or_error(run_hooks_install(repo.path(), ExistingHook::keep)),
                  "error: Hook already exists and differs: " + (hooks / c.hook).string() +
                      ". Re-run with `--force` to overwrite it.");
        EXPECT_TRUE(fs::is_symlink(hooks / c.hook));

        EXPECT_EQ(test::lines_or_error(run_hooks_install(repo.path(), ExistingHook::overwrite)),
                  test::lines_or_error(expected_lines(hooks, c.pre_commit_forced, c.pre_push_forced)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hooks / c.hook)));
        EXPECT_EQ(test::read(hooks, c.hook), model::templates::get("hooks/" + c.hook));
        EXPECT_EQ(mode_of(hooks / c.hook) & 0111, 0111);
        EXPECT_EQ(fs::exists(target), c.held.has_value());
        if (c.held) {
            EXPECT_TRUE(test::read(elsewhere.path(), "x") == *c.held) << "the link's target was written";
        }
        // Nothing but the two hooks is left in the folder.
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(hooks)) {
            names.insert(entry.path().filename().string());
        }
        if (c.hooks_path.empty()) {
            std::erase_if(names, [](const std::string &name) { return name.ends_with(".sample"); });
        }
        EXPECT_EQ(names, (std::set<std::string>{"pre-commit", "pre-push"}));
    }
}

TEST(HooksInstall, HooksFolderComesFromGit)
{
    GitRepo repo;
    test::TempDir elsewhere;
    const fs::path absolute = elsewhere.path() / "shared/hooks";
    repo.git({"config", "core.hooksPath", absolute.string()});
    EXPECT_EQ(run_hooks_install(repo.path(), ExistingHook::keep).value(),
              expected_lines(absolute, "installed", "installed"));

    repo.git({"config", "core.hooksPath", "tools/hooks"});
    EXPECT_EQ(run_hooks_install(repo.path(), ExistingHook::keep).value(),
              expected_lines(repo.path() / "tools/hooks", "installed", "installed"));

    repo.git({"config", "core.hooksPath", "\xff/hooks"});
    auto failed = run_hooks_install(repo.path(), ExistingHook::keep);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Git returned a non-UTF-8 hooks path.");

    test::write(repo.path(), "file", "");
    repo.git({"config", "core.hooksPath", "file/hooks"});
    failed = run_hooks_install(repo.path(), ExistingHook::keep);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Failed to create " + (repo.path() / "file/hooks").string());
}

TEST(HooksInstall, GitFailures)
{
    test::TempDir not_a_repo;
    auto failed = install_hooks(not_a_repo.path(), ExistingHook::keep);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with(
        "Failed to locate the git hooks directory: fatal: not a git repository"))
        << failed.error().message();
    EXPECT_NE(failed.error().message().back(), '\n');

    GitRepo repo;
    failed = install_hooks(repo.path(), ExistingHook::keep, "vrw-test-no-such-git");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Failed to run git from " + repo.path().string());
    EXPECT_FALSE(fs::exists(repo.hooks() / "pre-commit"));
}

void append(const fs::path &root, const std::string &relative, std::string_view text)
{
    test::write(root, relative, test::read(root, relative) + std::string(text));
}

// A first commit of two workstreams and some patch files, all dated long ago, and then the hooks installed.
void seed_workflow(const GitRepo &repo)
{
    for (const char *file : {"workflow/workstreams/001-a/STATUS.md", "workflow/workstreams/002-b/STATUS.md",
                             "workflow/patches/0001-fix.md", "workflow/patches/sub/0002-nested.md",
                             "workflow/patches/notes.txt"}) {
        test::write(repo.path(), file, status_text(k_old_date));
    }
    test::write(repo.path(), "workflow/workstreams/001-a/spec.md", "# Spec\n");
    test::write(repo.path(), "workflow/workstreams/002-b/plan.md", "# Plan\n");
    repo.commit_all("first");
    ASSERT_TRUE(install_hooks(repo.path(), ExistingHook::keep));
}

class HookScripts : public ::testing::Test {
  protected:
    void SetUp() override { seed_workflow(repo); }

    void append(const std::string &relative, std::string_view text) const
    {
        vrw::commands::append(repo.path(), relative, text);
    }

    GitRepo repo;
};

TEST_F(HookScripts, CommitRefreshesAndRestagesTouchedItems)
{
    append("workflow/workstreams/001-a/spec.md", "more\n"); // refreshes 001-a's STATUS.md, staged or not
    append("workflow/workstreams/001-a/STATUS.md", "note\n");
    append("workflow/workstreams/002-b/STATUS.md", "note\n"); // only the status file: left alone
    append("workflow/patches/0001-fix.md", "more\n");
    append("workflow/patches/sub/0002-nested.md", "more\n");
    append("workflow/patches/notes.txt", "more\n");
    repo.git({"add", "-A"});
    const ProcessResult commit = run_in(repo.path(), {"git", "commit", "-m", "second"});
    ASSERT_TRUE(commit.success()) << commit.err;
    const std::string output = commit.out + commit.err;
    EXPECT_NE(output.find("Updated workflow/workstreams/001-a/STATUS.md\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Updated workflow/patches/0001-fix.md\n"), std::string::npos) << output;

    const std::string today = today_string();
    EXPECT_EQ(repo.committed("workflow/workstreams/001-a/STATUS.md"), status_text(today) + "note\n");
    EXPECT_EQ(repo.committed("workflow/workstreams/002-b/STATUS.md"), status_text(k_old_date) + "note\n");
    EXPECT_EQ(repo.committed("workflow/patches/0001-fix.md"), status_text(today) + "more\n");
    EXPECT_EQ(repo.committed("workflow/patches/sub/0002-nested.md"), status_text(k_old_date) + "more\n");
    EXPECT_EQ(repo.committed("workflow/patches/notes.txt"), status_text(k_old_date) + "more\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), ""); // the refreshed files were staged
}

TEST_F(HookScripts, PreCommitChangesOnlyTheDate)
{
    const std::string today = today_string();
    struct Case {
        std::string before;
        std::string after; // empty: unchanged, and nothing printed
    };
    const std::vector<Case> cases = {
        {status_text(k_old_date, "\r\n"), status_text(today, "\r\n")},
        {"---\nupdated:\n  " + k_old_date + "  \nsummary: A\n---\n",
         "---\nupdated:\n  " + today + "\nsummary: A\n---\n"},
        {"---\nupdated: " + k_old_date + "\n---\nupdated: " + k_old_date + "\n",
         "---\nupdated: " + today + "\n---\nupdated: " + k_old_date + "\n"},
        {status_text(today), ""},
        {"---\nstatus: open\n---\n", ""},
        // A key without a value does not take in the next line.
        {"---\nupdated:  \nsummary: A\n---\n", ""},
    };
    std::string expected_out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string patch = "workflow/patches/" + model::format_item_id(10 + i, 4) + "-case.md";
        test::write(repo.path(), patch, cases[i].before);
        if (!cases[i].after.empty()) {
            expected_out += "Updated " + patch + "\n";
        }
    }
    repo.git({"add", "-A"});
    const ProcessResult hook = run_in(repo.path(), {"python3", ".git/hooks/pre-commit"});
    EXPECT_TRUE(hook.success());
    EXPECT_EQ(hook.out, expected_out);
    EXPECT_EQ(hook.err, "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string patch = "workflow/patches/" + model::format_item_id(10 + i, 4) + "-case.md";
        const std::string &want = cases[i].after.empty() ? cases[i].before : cases[i].after;
        EXPECT_EQ(test::read(repo.path(), patch), want) << i;
        EXPECT_EQ(repo.git({"show", ":" + patch}) + "\n", want) << i;
    }

    // A file it cannot read is reported, and the commit goes on.
    test::write(repo.path(), "workflow/patches/0099-bad.md", "updated: \xff\n");
    repo.git({"add", "-A"});
    const ProcessResult bad = run_in(repo.path(), {"python3", ".git/hooks/pre-commit"});
    EXPECT_TRUE(bad.success());
    EXPECT_EQ(bad.out, "");
    EXPECT_TRUE(bad.err.starts_with("Could not refresh workflow/patches/0099-bad.md: ")) << bad.err;

    // Outside a repository the hook does nothing and lets the commit go on.
    test::TempDir outside;
    const ProcessResult lost = run_in(outside.path(), {"python3", (repo.hooks() / "pre-commit").string()});
    EXPECT_TRUE(lost.success());
    EXPECT_EQ(lost.out + lost.err, "");
}

// Only the frontmatter's `updated` line is dated, however its key is written; a line of the body never is,
// and a file whose frontmatter holds no such line stays as it is. One real commit of every case, each working
// file with an edit that is not staged.
TEST_F(HookScripts, CommitDatesOnlyTheFrontmatter)
{
    const std::string today = today_string();
    const std::string body = "\n# Notes\nupdated: keep-this-body-line\n";
    const auto file = [&](const std::string &frontmatter) {
        return "---\nstatus: open\nsummary: A\n" + frontmatter + "---\n" + body;
    };
    struct Case {
        std::string before;
        std::string after; // empty: unchanged, and nothing printed
    };
    const std::vector<Case> cases = {
        {file("\"updated\": " + k_old_date + "\n"), file("\"updated\": " + today + "\n")},
        {file("'updated': " + k_old_date + "\n"), file("'updated': " + today + "\n")},
        {file("updated : " + k_old_date + "\n"), file("updated : " + today + "\n")},
        {file("github:\n  updated: " + k_old_date + "\nupdated: " + k_old_date + "\n"),
         file("github:\n  updated: " + k_old_date + "\nupdated: " + today + "\n")},
        {file(""), ""},
        {file("github:\n  updated: " + k_old_date + "\n"), ""},
        {"---\nstatus: open\n" + body, ""},                // the frontmatter is never closed
        {"updated: " + k_old_date + "\n" + body, ""},      // no frontmatter at all
        {"\n---\nupdated: " + k_old_date + "\n---\n", ""}, // not at the very start
    };
    std::string expected_out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string patch = "workflow/patches/" + model::format_item_id(10 + i, 4) + "-case.md";
        test::write(repo.path(), patch, cases[i].before);
        if (!cases[i].after.empty()) {
            expected_out += "Updated " + patch + "\n";
        }
    }
    repo.git({"add", "-A"});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        append("workflow/patches/" + model::format_item_id(10 + i, 4) + "-case.md", "draft\n");
    }
    const ProcessResult commit = run_in(repo.path(), {"git", "commit", "-q", "-m", "x"});
    ASSERT_TRUE(commit.success()) << commit.err;
    EXPECT_EQ(commit.out + commit.err, expected_out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string patch = "workflow/patches/" + model::format_item_id(10 + i, 4) + "-case.md";
        const std::string &want = cases[i].after.empty() ? cases[i].before : cases[i].after;
        EXPECT_EQ(repo.committed(patch), want);
        EXPECT_EQ(repo.git({"show", ":" + patch}) + "\n", want);
        EXPECT_EQ(test::read(repo.path(), patch), want + "draft\n");
    }
}

// The working file is replaced whole or not at all. Here the commit's file size limit lies below the size of
// the working file, as a full disk would: the write of the new file fails, and the working file keeps every
// byte of the user's unstaged edit. The commit goes on with the staged copy dated, and says what it could not
// do.
TEST_F(HookScripts, AWorkingFileThatCannotBeWrittenWholeIsLeftAsItWas)
{
    const std::string status = "workflow/workstreams/001-a/STATUS.md";
    append("workflow/workstreams/001-a/spec.md", "more\n");
    repo.git({"add", "-A"});
    std::string edit;
    for (int line = 0; line < 4096; ++line) {
        edit += "an unstaged line of the user's draft, " + std::to_string(line) + "\n";
    }
    append(status, edit);
    const std::string before = test::read(repo.path(), status);
    constexpr std::size_t k_limit = 16384;
    ASSERT_GT(before.size(), 4 * k_limit);

    const std::string with_limit = "import os, resource, sys\n"
                                   "limit = int(sys.argv[1])\n"
                                   "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))\n"
                                   "os.execvp(sys.argv[2], sys.argv[2:])\n";
    const ProcessResult commit = run_in(repo.path(), {"python3", "-c", with_limit, std::to_string(k_limit),
                                                      "git", "commit", "-q", "-m", "x"});
    ASSERT_TRUE(commit.success()) << commit.err;
    EXPECT_NE(commit.err.find("Could not refresh " + status + ": "), std::string::npos) << commit.err;
    const std::string after = test::read(repo.path(), status);
    EXPECT_TRUE(after == before) << "the working file changed: " << after.size() << " bytes of "
                                 << before.size() << ", starting " << after.substr(0, 64);
    EXPECT_EQ(repo.committed(status), status_text(today_string()));
    EXPECT_FALSE(fs::exists(repo.path() / "workflow/workstreams/001-a/.vrw_tmp"));
}

// True once some process waits for an `flock` on the file with inode `inode` (a "->" line of /proc/locks);
// false when `done` is ready first, or after a generous bound.
bool someone_waits_for_lock(ino_t inode, const std::future<ProcessResult> &done)
{
    const std::string field = ":" + std::to_string(inode) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
                line.find(field) != std::string::npos) {
                return true;
            }
        }
        if (done.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
            return false;
        }
    }
    return false;
}

// The hook takes the lock that the program's status writers take on the working file, so a change that such a
// writer makes while the commit runs is never undone: the hook waits for the lock, then finds the new file
// with its own date and leaves it alone.
TEST_F(HookScripts, RefreshWaitsForAStatusWriterAndKeepsItsChange)
{
    const std::string status = "workflow/workstreams/001-a/STATUS.md";
    const fs::path file = repo.path() / status;
    append("workflow/workstreams/001-a/spec.md", "more\n");
    repo.git({"add", "-A"});
    auto lock = ExclusiveLock::on_file(file);
    ASSERT_TRUE(lock) << lock.error().message();
    std::optional<ExclusiveLock> held(std::move(*lock));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);

    auto commit = std::async(std::launch::async, [&] {
        return run_in(repo.path(), {"git", "commit", "-q", "-m", "x"});
    });
    const bool waited = someone_waits_for_lock(st.st_ino, commit);
    // What `vrw status set 001 completed` writes under the lock.
    std::string written = status_text(today_string());
    written.replace(written.find("status: open"), 12, "status: completed");
    ASSERT_TRUE(replace_file(file, written));
    held.reset();
    const ProcessResult result = commit.get();

    EXPECT_TRUE(waited) << "the hook did not wait for the status file's lock";
    ASSERT_TRUE(result.success()) << result.err;
    EXPECT_EQ(test::read(repo.path(), status), written);
    EXPECT_EQ(repo.committed(status), status_text(today_string()));
}

std::string draft(std::string text)
{
    const std::string summary = "summary: A";
    return text.replace(text.find(summary), summary.size(), "summary: DRAFT do not commit");
}

// Every form of commit: the commit holds the refreshed date, edits the user did not stage stay unstaged and
// out of the commit, the index and the working copy agree on the date, and a later commit does not bring the
// old date back.
TEST(HookCommitForms, CommitHoldsTheDateAndLeavesUnstagedEditsAlone)
{
    const std::string today = today_string();
    const std::string status = "workflow/workstreams/001-a/STATUS.md";
    const std::string spec = "workflow/workstreams/001-a/spec.md";
    const std::string patch = "workflow/patches/0001-fix.md";
    struct Case {
        std::string name;
        std::function<void(const GitRepo &)> prepare;
        std::vector<std::string> commit;
        std::string file;
        std::string head, index, work_tree; // the file after the commit
        std::string porcelain;
    };
    const std::vector<Case> cases = {
        {"plain commit, unstaged draft of the status file",
         [&](const GitRepo &repo) {
             append(repo.path(), spec, "more\n");
             repo.git({"add", "--", spec});
             test::write(repo.path(), status, draft(status_text(k_old_date)));
         },
         {"commit", "-m", "x"},
         status,
         status_text(today),
         status_text(today),
         draft(status_text(today)),
         " M " + status},
        {"status file partly staged",
         [&](const GitRepo &repo) {
             append(repo.path(), spec, "more\n");
             test::write(repo.path(), status, status_text(k_old_date) + "note\n");
             repo.git({"add", "--", spec, status});
             test::write(repo.path(), status, draft(status_text(k_old_date)) + "note\n");
         },
         {"commit", "-m", "x"},
         status,
         status_text(today) + "note\n",
         status_text(today) + "note\n",
         draft(status_text(today)) + "note\n",
         " M " + status},
        {"commit -a",
         [&](const GitRepo &repo) {
             append(repo.path(), spec, "more\n");
             append(repo.path(), status, "note\n");
         },
         {"commit", "-a", "-m", "x"},
         status,
         status_text(today) + "note\n",
         status_text(today) + "note\n",
         status_text(today) + "note\n",
         ""},
        {"commit of a path, another file staged",
         [&](const GitRepo &repo) {
             append(repo.path(), patch, "more\n");
             test::write(repo.path(), "other.txt", "other\n");
             repo.git({"add", "--", "other.txt"});
         },
         {"commit", "-m", "x", "--", patch},
         patch,
         status_text(today) + "more\n",
         status_text(today) + "more\n",
         status_text(today) + "more\n",
         "A  other.txt"},
        {"commit of a path, staged draft of the status file",
         [&](const GitRepo &repo) {
             append(repo.path(), spec, "more\n");
             test::write(repo.path(), status, draft(status_text(k_old_date)));
             repo.git({"add", "--", status});
         },
         {"commit", "-m", "x", "--", spec},
         status,
         status_text(today),
         draft(status_text(today)),
         draft(status_text(today)),
         "M  " + status},
        {"amend, unstaged draft of the status file",
         [&](const GitRepo &repo) {
             append(repo.path(), spec, "more\n");
             repo.git({"add", "--", spec});
             repo.git({"commit", "-q", "--no-verify", "-m", "before"});
             append(repo.path(), spec, "again\n"); // the hook sees what the amend adds to the last commit
             repo.git({"add", "--", spec});
             test::write(repo.path(), status, draft(status_text(k_old_date)));
         },
         {"commit", "--amend", "-m", "x"},
         status,
         status_text(today),
         status_text(today),
         draft(status_text(today)),
         " M " + status},
        {"unstaged edit of the date itself",
         [&](const GitRepo &repo) {
             append(repo.path(), spec, "more\n");
             repo.git({"add", "--", spec});
             test::write(repo.path(), status, status_text("1999-12-31"));
         },
         {"commit", "-m", "x"},
         status,
         status_text(today),
         status_text(today),
         status_text("1999-12-31"),
         " M " + status},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepo repo;
        seed_workflow(repo);
        c.prepare(repo);
        std::vector<std::string> argv = c.commit;
        argv.insert(argv.begin(), "git");
        const ProcessResult commit = run_in(repo.path(), argv);
        ASSERT_TRUE(commit.success()) << commit.err;
        const std::string output =
            commit.out + commit.err; // git passes the hook's output on to standard error
        EXPECT_NE(output.find("Updated " + c.file + "\n"), std::string::npos) << output;
        EXPECT_EQ(repo.committed(c.file), c.head);
        EXPECT_EQ(repo.git({"show", ":" + c.file}) + "\n", c.index);
        EXPECT_EQ(test::read(repo.path(), c.file), c.work_tree);
        EXPECT_EQ(repo.git({"status", "--porcelain"}), c.porcelain);

        test::write(repo.path(), "later.txt", "later\n");
        repo.git({"add", "--", "later.txt"});
        repo.git({"commit", "-q", "-m", "later"});
        EXPECT_NE(repo.committed(c.file).find("updated: " + today + "\n"), std::string::npos);
    }
}

// A commit of selected paths with an index of the user's choosing: the hook cannot reach the index git
// records afterwards, so it refuses the commit in one line and changes nothing.
TEST_F(HookScripts, CommitOfPathsWithAnotherIndexIsRefused)
{
    const std::string patch = "workflow/patches/0001-fix.md";
    const fs::path index = repo.path() / ".git/custom-index";
    fs::copy_file(repo.path() / ".git/index", index);
    append(patch, "more\n");
    const std::string head = repo.git({"rev-parse", "HEAD"});
    const ProcessResult commit = run_in(repo.path(), {"git", "commit", "-m", "x", "--", patch}, {},
                                        {"GIT_INDEX_FILE=" + index.string()});
    EXPECT_FALSE(commit.success());
    EXPECT_EQ(commit.out, "");
    EXPECT_EQ(commit.err,
              "Varnel Workflow pre-commit hook: cannot refresh `updated` dates in this commit's index; "
              "stage the files with `git add`, then run `git commit` without paths or `--only`.\n");
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(test::read(repo.path(), patch), status_text(k_old_date) + "more\n");
    const ProcessResult staged =
        run_in(repo.path(), {"git", "show", ":" + patch}, {}, {"GIT_INDEX_FILE=" + index.string()});
    EXPECT_EQ(staged.out, status_text(k_old_date));
}

const std::string k_workstream_reminder =
    "- If this push leads to a PR that completes the workstream, update STATUS.md to completed.\n";
const std::string k_patch_reminder =
    "- If this push leads to a PR that completes the patch, update its status to completed.\n";
const std::string k_prs_reminder = "- Add `prs` metadata when the PR number is known.\n";

TEST_F(HookScripts, PushToRemoteRemindsOfChangedItems)
{
    test::TempDir remote;
    vrw::commands::git(remote.path(), {"init", "-q", "--bare"});
    repo.git({"remote", "add", "origin", remote.path().string()});
    const auto push = [&] {
        const ProcessResult result = run_in(repo.path(), {"git", "push", "-q", "origin", "main"});
        EXPECT_TRUE(result.success()) << result.err;
        return result.out + result.err;
    };
    // A new remote branch is compared with its merge base with main: here main itself, so nothing changed.
    EXPECT_EQ(push(), "");

    append("workflow/workstreams/002-b/plan.md", "more\n");
    append("workflow/workstreams/001-a/spec.md", "more\n");
    append("workflow/patches/0001-fix.md", "more\n");
    repo.commit_all("second");
    EXPECT_EQ(push(), "Varnel Workflow reminder:\n"
                      "- Review workflow/workstreams/001-a/STATUS.md\n"
                      "- Review workflow/workstreams/002-b/STATUS.md\n"
                      "- Review workflow/patches/0001-fix.md\n" +
                          k_workstream_reminder + k_patch_reminder + k_prs_reminder);

    append("workflow/workstreams/002-b/STATUS.md", "note\n");
    append("workflow/patches/notes.txt", "more\n");
    append("workflow/patches/sub/0002-nested.md", "more\n");
    repo.commit_all("third");
    EXPECT_EQ(push(), "");
}

TEST_F(HookScripts, PrePushRefLines)
{
    const std::string main = repo.git({"rev-parse", "HEAD"});
    repo.git({"checkout", "-q", "-b", "feature"});
    append("workflow/patches/0001-fix.md", "more\n");
    repo.commit_all("fix");
    const std::string feature = repo.git({"rev-parse", "HEAD"});
    const auto pre_push = [&](const std::string &lines) {
        const ProcessResult result =
            run_in(repo.path(), {"python3", ".git/hooks/pre-push", "origin", "url"}, lines);
        EXPECT_TRUE(result.success());
        EXPECT_EQ(result.err, "");
        return result.out;
    };
    const std::string reminder = "Varnel Workflow reminder:\n- Review workflow/patches/0001-fix.md\n" +
                                 k_patch_reminder + k_prs_reminder;

    EXPECT_EQ(pre_push("refs/heads/feature " + feature + " refs/heads/feature " + main + "\n"), reminder);
    // A new remote branch: the base is the merge base with main.
    EXPECT_EQ(pre_push("refs/heads/feature " + feature + " refs/heads/feature " + k_zeros + "\n"), reminder);
    // Deleting a remote branch, and lines that are not four fields, give nothing.
    EXPECT_EQ(pre_push("(delete) " + k_zeros + " refs/heads/feature " + feature + "\n"), "");
    EXPECT_EQ(pre_push("refs/heads/feature " + feature + " refs/heads/feature\n"), "");
    EXPECT_EQ(pre_push(""), "");

    // Without main or master there is no base for a new remote branch.
    repo.git({"branch", "-m", "main", "trunk"});
    EXPECT_EQ(pre_push("refs/heads/feature " + feature + " refs/heads/feature " + k_zeros + "\n"), "");
}

// Git quotes names outside ASCII in its listings unless they are NUL-separated; both hooks must see them.
TEST_F(HookScripts, NamesOutsideAsciiAreFound)
{
    const std::string before = repo.git({"rev-parse", "HEAD"});
    fs::rename(repo.path() / "workflow/workstreams/001-a", repo.path() / "workflow/workstreams/001-café");
    test::write(repo.path(), "workflow/patches/0003-café.md", status_text(k_old_date));
    repo.git({"add", "-A"});
    const ProcessResult commit = run_in(repo.path(), {"git", "commit", "-m", "renamed by hand"});
    ASSERT_TRUE(commit.success()) << commit.err;
    const std::string output = commit.out + commit.err;
    EXPECT_NE(output.find("Updated workflow/workstreams/001-café/STATUS.md\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Updated workflow/patches/0003-café.md\n"), std::string::npos) << output;
    const std::string today = today_string();
    EXPECT_EQ(repo.committed("workflow/workstreams/001-café/STATUS.md"), status_text(today));
    EXPECT_EQ(repo.committed("workflow/patches/0003-café.md"), status_text(today));

    const std::string after = repo.git({"rev-parse", "HEAD"});
    const ProcessResult push = run_in(repo.path(), {"python3", ".git/hooks/pre-push", "origin", "url"},
                                      "refs/heads/main " + after + " refs/heads/main " + before + "\n");
    EXPECT_TRUE(push.success());
    EXPECT_EQ(push.err, "");
    EXPECT_EQ(push.out, "Varnel Workflow reminder:\n"
                        "- Review workflow/workstreams/001-café/STATUS.md\n"
                        "- Review workflow/patches/0003-café.md\n" +
                            k_workstream_reminder + k_patch_reminder + k_prs_reminder);
}

} // namespace
} // namespace vrw::commands
