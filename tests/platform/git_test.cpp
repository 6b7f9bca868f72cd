/*
 * Tests run_git, which runs git in a given folder and returns its exit code, output and error
 * text. A git that runs and fails still counts as a result, while a program that cannot be started
 * comes back as an error with the operating system's code.
 */
#include "platform/git.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

// A new repository without commits in `dir`/repo, made by a git that is given the path rather than run there.
fs::path new_repository(const test::TempDir &dir)
{
    const fs::path root = dir.path() / "repo";
    // git is run in the temporary folder and given the new root after "--", so it creates the repo
    // folder itself.
    const auto init = run_git(dir.path(), {"init", "-q", "--", root.string()});
    EXPECT_TRUE(init && init->success());
    return root;
}

TEST(RunGit, RunsInTheRoot)
{
    test::TempDir dir;
    const fs::path root = new_repository(dir);
    const auto top = run_git(root, {"rev-parse", "--show-toplevel"});
    ASSERT_TRUE(top) << top.error().message();
    EXPECT_TRUE(top->success()) << top->err;
    // The root is made canonical because git prints the resolved top-level path, followed by a
    // newline.
    EXPECT_EQ(top->out, fs::canonical(root).string() + "\n");
}

TEST(RunGit, GitsFailureIsAResultAndAMissingGitAnError)
{
    test::TempDir dir;
    const fs::path root = new_repository(dir);
    // In a repository without commits, HEAD does not verify, and --quiet makes git exit with 1 and
    // print nothing.
    const auto no_head = run_git(root, {"rev-parse", "--verify", "--quiet", "HEAD"});
    ASSERT_TRUE(no_head) << no_head.error().message();
    EXPECT_FALSE(no_head->success());
    EXPECT_EQ(no_head->exit_code, 1);

    // The third argument names the program to run instead of git.
    const auto missing = run_git(root, {"--version"}, "vrw-test-no-such-git");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().os_code(), std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace vrw
