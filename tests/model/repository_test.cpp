/*
 * Checks repository discovery and workflow setup. find_repo_root walks up to the nearest .git
 * entry, find_git_folder reads where that entry points, scaffold_workflow creates the workflow
 * layout and reports whether it made anything, and ensure_initialized checks the layout. The
 * rollback test runs scaffold_workflow in a forked child with file growth forbidden, sends the
 * result text back through a pipe, and compares snapshots of the workflow folder taken before and
 * after.
 */
#include "model/repository.hpp"
#include "model/templates.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace vrw::model {
namespace {

const char *const k_not_found =
    "Repository root not found from the current working directory. Run this command "
    "from inside a git repository or worktree.";

TEST(RepoRoot, NearestAncestorWithGitEntryWins)
{
    test::TempDir dir;
    // Both outer and inner have a .git entry. The search from deep/er stops at inner, the first
    // one it meets, and a .git file counts as well as a folder.
    fs::create_directories(dir.path() / "outer/.git");
    fs::create_directories(dir.path() / "outer/inner/deep/er");
    test::write(dir.path(), "outer/inner/.git", "gitdir: elsewhere\n"); // a worktree's .git file
    EXPECT_EQ(find_repo_root(dir.path() / "outer/inner/deep/er").value(), dir.path() / "outer/inner");
    EXPECT_EQ(find_repo_root(dir.path() / "outer").value(), dir.path() / "outer");

    fs::create_directories(dir.path() / "plain/sub");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "plain/.git"); // broken link: no root
    const auto missing = find_repo_root(dir.path() / "plain/sub");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), k_not_found);
}

TEST(RepoRoot, GitFolderOfAWorkTree)
{
    // A `.git` folder, or the folder a `.git` file names: absolute or taken from the work tree (a linked work
    // tree, a submodule), with its line end dropped and nothing else.
    test::TempDir dir;
    const fs::path root = dir.path() / "tree";
    fs::create_directories(root);
    const struct {
        const char *dot_git; // the file's text; null for a folder
        fs::path folder;     // empty when the file names none
    } cases[] = {
        {nullptr, root / ".git"},
        {"gitdir: /srv/main/.git/worktrees/tree\n", "/srv/main/.git/worktrees/tree"},
        {"gitdir: ../.git/modules/tree\r\n", root / "../.git/modules/tree"},
        {"gitdir: ", {}},
        {"gitdir: \n", {}},
        {"gitdir:x\n", {}},
        {"", {}},
        {"# gitdir: x\n", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dot_git ? c.dot_git : "folder");
        // Each case starts without any .git, so a folder left by one case cannot block writing the
        // next case's file.
        fs::remove_all(root / ".git");
        if (c.dot_git) {
            test::write(root, ".git", c.dot_git);
        } else {
            fs::create_directory(root / ".git");
        }
        // A relative gitdir is joined to the work tree without collapsing "..", and a CRLF ending
        // is stripped. The text must start exactly with "gitdir: " and name a target; anything
        // else fails with a read error naming .git.
        const auto folder = find_git_folder(root);
        if (c.folder.empty()) {
            ASSERT_FALSE(folder);
            EXPECT_EQ(folder.error().message(), "Failed to read " + (root / ".git").string());
        } else {
            ASSERT_TRUE(folder) << folder.error().message();
            EXPECT_EQ(*folder, c.folder);
        }
    }
}

TEST(Initialization, ScaffoldReportsWhatItCreated)
{
    test::TempRepo repo;
    // The value is true only when something was created, so a second call on a complete layout
    // returns false.
    EXPECT_FALSE(ensure_initialized(repo.path(), "vrw"));
    EXPECT_TRUE(scaffold_workflow(repo.path()).value());
    EXPECT_TRUE(ensure_initialized(repo.path(), "vrw"));
    EXPECT_EQ(test::read(repo.path(), "workflow/decisions/README.md"),
              templates::get("workflow/decisions-README.md"));
    EXPECT_FALSE(scaffold_workflow(repo.path()).value());

    // A missing patches folder still counts as initialized, yet scaffolding recreates it and
    // reports that it did.
    fs::remove(repo.path() / "workflow/patches");
    EXPECT_TRUE(ensure_initialized(repo.path(), "vrw")); // patches may be missing
    EXPECT_TRUE(scaffold_workflow(repo.path()).value());

    // An edited README is never overwritten, but a missing one is written again.
    test::write(repo.path(), "workflow/decisions/README.md", "edited\n");
    EXPECT_FALSE(scaffold_workflow(repo.path()).value());
    EXPECT_EQ(test::read(repo.path(), "workflow/decisions/README.md"), "edited\n");

    fs::remove(repo.path() / "workflow/decisions/README.md");
    EXPECT_TRUE(scaffold_workflow(repo.path()).value());
}

TEST(Initialization, NotInitializedNamesTheDisplayName)
{
    test::TempRepo repo;
    fs::create_directories(repo.path() / "workflow/workstreams");
    fs::create_directories(repo.path() / "workflow/patches");
    // A folder at the README path makes scaffold_workflow create nothing, yet ensure_initialized
    // rejects it. Its message uses the display name it is given.
    fs::create_directories(repo.path() / "workflow/decisions/README.md"); // a folder, not a file
    EXPECT_FALSE(scaffold_workflow(repo.path()).value());
    const auto status = ensure_initialized(repo.path(), "vrw.exe");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(),
              "Repository is not initialized for Varnel Workflow. Run `vrw.exe init` first.");
}

TEST(Initialization, FolderBlockedByAFile)
{
    test::TempRepo repo;
    // A file in the way of a folder makes scaffolding fail, and the error names the blocked path.
    test::write(repo.path(), "workflow/workstreams", "not a folder");
    const auto created = scaffold_workflow(repo.path());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(),
              "Failed to create " + (repo.path() / "workflow/workstreams").string());
}

// The error message of `scaffold_workflow` of `root`, or "succeeded". Run in a child process, which with
// `room_for_files` false may not write a byte to any file (RLIMIT_FSIZE 0, as on a full disk), so that the
// README's write fails after the folders are made.
std::string scaffold_in_child(const fs::path &root, bool room_for_files)
{
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    // Only the child lowers its file-size limit, so the test process can still write files.
    if (child == 0) {
        ::close(out[0]);
        if (!room_for_files) {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
            std::signal(SIGXFSZ, SIG_IGN); // a write that would grow a file fails with EFBIG instead
        }
        const auto created = scaffold_workflow(root);
        const std::string message = created ? "succeeded" : created.error().message();
        // The exit status records whether the whole message reached the pipe. _exit skips the
        // child's copy of atexit handlers and static destructors.
        const bool sent = ::write(out[1], message.data(), message.size()) == ssize_t(message.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    // The parent has already closed its write end, so read returns end of file once the child
    // exits. Without that close, the loop would never end.
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed or failed to send its message fails the test, as well as any mismatch
    // in the returned text.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return message;
}

TEST(Initialization, AFailedScaffoldLeavesNothingItMade)
{
    struct Case {
        const char *name;
        std::vector<std::string> files; // present before, under the root
        bool room_for_files;            // false: every file write fails
        const char *message;            // the failure, before the path below the root
        const char *failing;
    };
    const Case cases[] = {
        {"fresh repository, README write fails",
         {},
         false,
         "Failed to write ",
         "workflow/decisions/README.md"},
        {"workstreams with an item, README write fails",
         {"workflow/workstreams/001-a/STATUS.md"},
         false,
         "Failed to write ",
         "workflow/decisions/README.md"},
        {"a file where the patches folder goes",
         {"workflow/patches"},
         true,
         "Failed to create ",
         "workflow/patches"},
        {"a file where the workstreams folder goes",
         {"workflow/workstreams"},
         true,
         "Failed to create ",
         "workflow/workstreams"},
    };
    // Each case gets a fresh repository and records whether workflow existed, plus a full snapshot
    // of it. The checks after the failed run then demand that nothing was added, not even empty
    // folders.
    for (const Case &c : cases) {
        test::TempRepo repo;
        for (const std::string &file : c.files) {
            test::write(repo.path(), file, "kept\n");
        }
        const bool had_workflow = fs::exists(repo.path() / "workflow");
        const auto before = test::snapshot(repo.path() / "workflow");

        EXPECT_EQ(scaffold_in_child(repo.path(), c.room_for_files),
                  c.message + (repo.path() / c.failing).string())
            << c.name;
        EXPECT_EQ(fs::exists(repo.path() / "workflow"), had_workflow) << c.name;
        EXPECT_EQ(test::snapshot(repo.path() / "workflow"), before) << c.name;

        // Once nothing is in the way, `init` completes the layout.
        for (const std::string &file : c.files) {
            // Blocking files are removed, but .md files inside items are kept, so init has to
            // complete the layout around existing content.
            if (!file.ends_with(".md")) {
                fs::remove(repo.path() / file);
            }
        }
        EXPECT_TRUE(scaffold_workflow(repo.path()).value()) << c.name;
        EXPECT_TRUE(ensure_initialized(repo.path(), "vrw")) << c.name;
    }
}

TEST(Templates, DecisionsReadmeIsTwentyFiveLines)
{
    const std::string_view readme = templates::get("workflow/decisions-README.md");
    // Counting newlines gives 25 only if the text ends with a newline after its last line.
    EXPECT_EQ(std::count(readme.begin(), readme.end(), '\n'), 25);
    EXPECT_TRUE(readme.starts_with("# Decisions\n\n"));
    EXPECT_NE(
        readme.find("- `003` [`workstream numbering`](./003-workstream-numbering.md): use `001` to `999`, "
                    "then continue naturally with `1000+`\n"),
        std::string_view::npos);
}

} // namespace
} // namespace vrw::model
