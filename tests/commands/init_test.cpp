/*
 * Tests that init creates the workflow folders once, at the repository root found from any
 * subfolder, reports a second run as already initialized, and leaves nothing behind outside a
 * repository. They also check that the dispatcher looks up the root, and then initialization,
 * before any other command's own checks run, with the github sync scope check as the one case that
 * comes earlier.
 */
#include "commands/init.hpp"
#include "dispatch.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::commands {
namespace {

TEST(InitCommand, InitializesOnceFromAnySubfolder)
{
    test::TempRepo repo;
    fs::create_directories(repo.path() / "src/deep");
    const std::string next = "Next step: run vrw new \"<workstream name>\" or vrw patch new \"<patch name>\"";

    // Dispatching from src/deep must find the root by walking upward; the message names the root,
    // not the folder the command started in.
    EXPECT_EQ(dispatch_command(InitCommand{}, "vrw", repo.path() / "src/deep").value(),
              (CommandOutput{"Initialized Varnel Workflow in: " + repo.path().string(), next}));
    EXPECT_TRUE(fs::is_directory(repo.path() / "workflow/patches"));
    // Guards against creating the workflow folder in the working directory instead of at the root.
    EXPECT_FALSE(fs::exists(repo.path() / "src/deep/workflow"));

    // The second run calls run_init directly with a place at the root, bypassing dispatch; both
    // runs end with the same next-step line.
    EXPECT_EQ(run_init(test::place(repo.path()), {}).value(),
              (CommandOutput{"Varnel Workflow already initialized in: " + repo.path().string(), next}));
}

TEST(InitCommand, OutsideARepositoryCreatesNothing)
{
    test::TempDir dir;
    const auto output = dispatch_command(InitCommand{}, "varnel-workflow", dir.path());
    ASSERT_FALSE(output);
    // Only the prefix is checked here, so the rest of the hint may change without breaking this
    // test.
    EXPECT_TRUE(output.error().message().starts_with("Repository root not found"));
    EXPECT_FALSE(fs::exists(dir.path() / "workflow"));
}

TEST(Dispatcher, TheRepositoryLookupComesBeforeTheCommand)
{
    test::TempDir outside;
    test::TempRepo bare;
    const auto message = [](const Result<CommandOutput> &result) {
        return result ? "succeeded" : result.error().message();
    };
    const std::string not_found = "Repository root not found from the current working directory. Run this "
                                  "command from inside a git repository or worktree.";
    const std::string not_initialized =
        "Repository is not initialized for Varnel Workflow. Run `vrw init` first.";
    // Each record would succeed or fail in its own way if the command ran first.
    const Command needing_initialization[] = {
        NewArgs{"x"},   OpenApiArgs{ContractInitArgs{"001"}},
        AsyncApiArgs{}, SchemaArgs{ContractValidateArgs{"001"}},
        UiCommand{},    PatchArgs{PatchStatusArgs{}},
        StatusArgs{},   HooksArgs{},
        ValidateArgs{},
    };
    // Each command runs twice: outside any repository it must stop at the root lookup, and in a
    // bare repository at the initialization check.
    for (const Command &command : needing_initialization) {
        // Streaming command.index() names the failing variant alternative in the test output.
        EXPECT_EQ(message(dispatch_command(command, "vrw", outside.path())), not_found) << command.index();
        EXPECT_EQ(message(dispatch_command(command, "vrw", bare.path())), not_initialized) << command.index();
    }
    // github init is not in the list above, but outside a repository it still fails on the root
    // lookup.
    EXPECT_EQ(message(dispatch_command(GithubArgs{GithubInitArgs{"o/n", false}}, "vrw", outside.path())),
              not_found);
    // `github sync` checks its scope before it looks for the root.
    EXPECT_EQ(message(dispatch_command(GithubArgs{GithubSyncArgs{"001", false, false, "open", false}}, "vrw",
                                       outside.path())),
              "`--status` only applies to `--all` or `--changed` sync scopes.");
}

} // namespace
} // namespace vrw::commands
