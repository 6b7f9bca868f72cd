#include "commands/init.hpp"
#include "dispatch.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

TEST(InitCommand, InitializesOnceFromAnySubfolder)
{
    test::TempRepo repo;
    fs::create_directories(repo.path() / "src/deep");
    const std::string next = "Next step: run vrw new \"<workstream name>\" or vrw patch new \"<patch name>\"";

    EXPECT_EQ(init_command(repo.path() / "src/deep", "vrw").value(),
              (CommandOutput{"Initialized Varnel Workflow in: " + repo.path().string(), next}));
    EXPECT_TRUE(fs::is_directory(repo.path() / "workflow/patches"));
    EXPECT_FALSE(fs::exists(repo.path() / "src/deep/workflow"));

    EXPECT_EQ(init_command(repo.path(), "vrw").value(),
              (CommandOutput{"Varnel Workflow already initialized in: " + repo.path().string(), next}));
}

TEST(InitCommand, OutsideARepositoryCreatesNothing)
{
    test::TempDir dir;
    const auto output = init_command(dir.path(), "varnel-workflow");
    ASSERT_FALSE(output);
    EXPECT_TRUE(output.error().message().starts_with("Repository root not found"));
    EXPECT_FALSE(fs::exists(dir.path() / "workflow"));
}

TEST(Dispatcher, InlineCommandsCheckInitializationFirst)
{
    test::TempRepo repo;
    for (Command command : {Command{UiCommand{}}, Command{HooksArgs{}}, Command{AsyncApiArgs{}}}) {
        const auto output = dispatch_command(std::move(command), "vrw", repo.path());
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().message(),
                  "Repository is not initialized for Varnel Workflow. Run `vrw init` first.");
    }
}

} // namespace
} // namespace vrw
