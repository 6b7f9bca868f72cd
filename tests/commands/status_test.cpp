#include "commands/patch.hpp"
#include "commands/status.hpp"
#include "dispatch.hpp"
#include "platform/clock.hpp"
#include "status/naming.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

std::string status_file(std::string_view status, std::string_view extra = "")
{
    return "---\nstatus: " + std::string(status) + "\nsummary: Work on " + std::string(status) +
           "\nupdated: 2024-01-02\n" + std::string(extra) + "---\n\n# Status\n";
}

class StatusCommandTest : public ::testing::Test {
  protected:
    StatusCommandTest()
    {
        repo.init();
        test::write(root(), "workflow/workstreams/001-a/STATUS.md", status_file("open", "prs:\n- 4\n- 5\n"));
        fs::create_directories(root() / "workflow/workstreams/002-b");
        test::write(root(), "workflow/workstreams/003-c/STATUS.md", status_file("completed", "prs: []\n"));
    }

    const fs::path &root() const { return repo.path(); }

    Result<CommandOutput> show(const char *reference, ItemKind kind = ItemKind::workstream)
    {
        return run_status(root(), "vrw", std::string(reference), std::nullopt, kind);
    }
    Result<CommandOutput> set(StatusSetArgs args, ItemKind kind = ItemKind::workstream)
    {
        return run_status(root(), "vrw", std::nullopt, StatusCommand{std::move(args)}, kind);
    }
    Result<CommandOutput> list(std::optional<std::string> filter, ItemKind kind = ItemKind::workstream)
    {
        return run_status(root(), "vrw", std::nullopt, StatusCommand{StatusListArgs{std::move(filter)}},
                          kind);
    }

    test::TempRepo repo;
};

TEST_F(StatusCommandTest, ShowUsesTheDisplayName)
{
    EXPECT_EQ(show("001").value(),
              (CommandOutput{"Workstream: 001-a", "Status: open", "Summary: Work on open",
                             "Updated: 2024-01-02", "PRs: 4, 5"}));
    EXPECT_EQ(show("003-c").value().size(), 4u); // an empty PR list prints no PRs line
    EXPECT_EQ(show("999").error().message(),
              "Workstream not found: 999. Use the numeric id or full name from workflow/workstreams/.");
    EXPECT_EQ(show("002").error().message(),
              "Failed to read " + (root() / "workflow/workstreams/002-b/STATUS.md").string());
}

TEST_F(StatusCommandTest, List)
{
    EXPECT_EQ(list(std::nullopt).value(),
              (CommandOutput{"001-a: open | 2024-01-02 | Work on open | PRs: 4, 5",
                             "003-c: completed | 2024-01-02 | Work on completed"}));
    EXPECT_EQ(list("completed").value(),
              (CommandOutput{"003-c: completed | 2024-01-02 | Work on completed"}));
    EXPECT_EQ(list("proposed").value(), (CommandOutput{"No workstreams found with status `proposed`."}));
    EXPECT_EQ(list("Done").error().message(),
              "Unsupported status `Done`. Valid values are: proposed, open, completed");
    EXPECT_EQ(list(std::nullopt, ItemKind::patch).value(), (CommandOutput{"No patches found."}));

    test::write(root(), "workflow/workstreams/004-d/STATUS.md", "---\nstatus: open\nupdated: x\n---\n");
    EXPECT_EQ(list(std::nullopt).error().message(),
              "Missing required `summary` field in " +
                  (root() / "workflow/workstreams/004-d/STATUS.md").string());

    // Status files are read from the items folder; messages still name them from the root.
    fs::remove_all(root() / "workflow/workstreams/004-d");
    fs::create_directories(root() / "workflow/workstreams/005-e/STATUS.md");
    EXPECT_EQ(list(std::nullopt).error().message(),
              "Failed to read " + (root() / "workflow/workstreams/005-e/STATUS.md").string());
    test::write(root(), "workflow/patches/0001-x.md", "no frontmatter\n");
    EXPECT_EQ(list(std::nullopt, ItemKind::patch).error().message(),
              "Status file must start with frontmatter");
}

TEST_F(StatusCommandTest, SetWritesOnceAndReportsTheWrittenDocument)
{
    const std::string today = today_string();
    EXPECT_EQ(set({"003", "completed", std::nullopt, {12, 7}, false}).value(),
              (CommandOutput{"Updated status for workstream: 003-c", "Status: completed",
                             "Summary: Work on completed", "Updated: " + today, "PRs: 12, 7"}));
    EXPECT_EQ(test::read(root(), "workflow/workstreams/003-c/STATUS.md"),
              "---\nstatus: completed\nsummary: Work on completed\nupdated: " + today +
                  "\nprs:\n- 12\n- 7\n\n---\n\n# Status\n");

    EXPECT_EQ(set({"001", "open", "", {5}, true}).value(),
              (CommandOutput{"Updated status for workstream: 001-a", "Status: open",
                             "Summary: ", "Updated: " + today}));
    EXPECT_EQ(test::read(root(), "workflow/workstreams/001-a/STATUS.md").find("prs"), std::string::npos);
}

TEST_F(StatusCommandTest, SetChecksInOrder)
{
    const std::string before = test::read(root(), "workflow/workstreams/001-a/STATUS.md");
    EXPECT_EQ(set({"999", "bogus", {}, {}, false}).error().message(),
              "Workstream not found: 999. Use the numeric id or full name from workflow/workstreams/.");
    EXPECT_EQ(set({"001", "Open", {}, {}, false}).error().message(),
              "Unsupported status `Open`. Valid values are: proposed, open, completed");
    EXPECT_EQ(test::read(root(), "workflow/workstreams/001-a/STATUS.md"), before);
}

TEST_F(StatusCommandTest, UsageTextIsTheCommandsOwnError)
{
    EXPECT_EQ(run_status(root(), "vrw", std::nullopt, std::nullopt, ItemKind::workstream).error().message(),
              "Usage:\n  vrw status <workstream>\n  vrw status set <workstream> <status> [--summary <text>] "
              "[--pr <number>]... [--clear-prs]\n  vrw status list [--status <value>]");
    EXPECT_EQ(
        run_patch(root(), "vrw", PatchArgs{PatchStatusArgs{}}).error().message(),
        "Usage:\n  vrw patch status <patch>\n  vrw patch status set <patch> <status> [--summary <text>] "
        "[--pr <number>]... [--clear-prs]\n  vrw patch status list [--status <value>]");

    test::TempRepo uninitialized;
    EXPECT_EQ(dispatch_command(StatusArgs{}, "vrw", uninitialized.path()).error().message(),
              "Repository is not initialized for Varnel Workflow. Run `vrw init` first.");
}

TEST_F(StatusCommandTest, PatchStatus)
{
    EXPECT_EQ(run_patch(root(), "vrw", PatchArgs{PatchNewArgs{"Fix login"}}).value(),
              (CommandOutput{
                  "Created patch: workflow/patches/0001-fix-login.md",
                  "Next step: fill in the patch summary, scope, implementation notes, and validation."}));
    EXPECT_EQ(show("0001", ItemKind::patch).value().front(), "Patch: 0001-fix-login");
    EXPECT_EQ(set({"0001", "completed", {}, {}, false}, ItemKind::patch).value().front(),
              "Updated status for patch: 0001-fix-login");

    test::write(root(), "workflow/patches/README", "notes\n");
    EXPECT_EQ(list(std::nullopt, ItemKind::patch).error().message(),
              "Status file must start with frontmatter");
}

} // namespace
} // namespace vrw
