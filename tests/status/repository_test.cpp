/*
 * Tests the repository helpers against real folders built in temporary directories. find_repo_root
 * walks up from a start folder to the nearest ancestor holding a `.git` entry, and find_git_folder
 * resolves that entry, a folder or a `gitdir:` file, to the git folder it names. scaffold_workflow
 * creates the workflow tree and reports through its value whether it created anything, while
 * ensure_initialized checks that tree and names the given display name when it is incomplete. The
 * last test pins the shape of the decisions README template that scaffolding writes.
 */
#include "status/repository.hpp"
#include "status/templates.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

// The exact text find_repo_root gives when no ancestor has a usable `.git` entry; the broken-link
// case below compares against it.
const char *const k_not_found =
    "Repository root not found from the current working directory. Run this command "
    "from inside a git repository or worktree.";

TEST(RepoRoot, NearestAncestorWithGitEntryWins)
{
    test::TempDir dir;
    fs::create_directories(dir.path() / "outer/.git");
    fs::create_directories(dir.path() / "outer/inner/deep/er");
    test::write(dir.path(), "outer/inner/.git", "gitdir: elsewhere\n"); // a worktree's .git file
    // From outer/inner/deep/er the walk meets outer/inner first, so the inner `.git` file shadows
    // the outer `.git` folder.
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
    // A relative path is kept unnormalized, so `../.git/modules/tree` is expected as root joined
    // with it, and `\r\n` is dropped like `\n`; a blank path, no space after the colon, an empty
    // file or a leading `#` all give no folder.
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
        // remove_all clears whichever kind the previous case left, a file or a folder, so the next
        // case starts from no `.git` at all.
        fs::remove_all(root / ".git");
        if (c.dot_git) {
            test::write(root, ".git", c.dot_git);
        } else {
            fs::create_directory(root / ".git");
        }
        const auto folder = find_git_folder(root);
        if (c.folder.empty()) {
            ASSERT_FALSE(folder);
            // Every malformed `.git` file fails with the same read error naming the `.git` path,
            // not its text.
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
    // A fresh repository fails the check; the first scaffold creates files and returns true, and a
    // second returns false because nothing was missing.
    EXPECT_FALSE(ensure_initialized(repo.path(), "vrw"));
    EXPECT_TRUE(scaffold_workflow(repo.path()).value());
    EXPECT_TRUE(ensure_initialized(repo.path(), "vrw"));
    EXPECT_EQ(test::read(repo.path(), "workflow/decisions/README.md"),
              templates::get("workflow/decisions-README.md"));
    EXPECT_FALSE(scaffold_workflow(repo.path()).value());

    // ensure_initialized still passes without workflow/patches, yet scaffold_workflow recreates
    // that folder and so reports true.
    fs::remove(repo.path() / "workflow/patches");
    EXPECT_TRUE(ensure_initialized(repo.path(), "vrw")); // patches may be missing
    EXPECT_TRUE(scaffold_workflow(repo.path()).value());

    // An edited README counts as present: scaffolding neither overwrites it nor reports a change,
    // and only removing it makes the template be written again.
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
    // A folder at the README's path makes scaffolding report false without an error, yet the check
    // still fails and puts the display name into the `init` hint.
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
    // A file where the workstreams folder belongs makes scaffold_workflow fail, naming that path.
    test::write(repo.path(), "workflow/workstreams", "not a folder");
    const auto created = scaffold_workflow(repo.path());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(),
              "Failed to create " + (repo.path() / "workflow/workstreams").string());
}

TEST(Templates, DecisionsReadmeIsTwentyFiveLines)
{
    const std::string_view readme = templates::get("workflow/decisions-README.md");
    // Twenty-five line ends, so the template ends with one; the decision entry checked below must
    // match as one whole line.
    EXPECT_EQ(std::count(readme.begin(), readme.end(), '\n'), 25);
    EXPECT_TRUE(readme.starts_with("# Decisions\n\n"));
    EXPECT_NE(
        readme.find("- `003` [`workstream numbering`](./003-workstream-numbering.md): use `001` to `999`, "
                    "then continue naturally with `1000+`\n"),
        std::string_view::npos);
}

} // namespace
} // namespace vrw
