#include "status/status_document.hpp"
#include "test_support.hpp"
#include "tui/data.hpp"
#include "tui/tui_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::tui {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> names_of(const std::vector<TrackedItem> &items)
{
    std::vector<std::string> names;
    for (const TrackedItem &item : items) {
        names.push_back(item.name + (item.kind == ItemKind::workstream ? " W" : " P"));
    }
    return names;
}

TEST(TuiData, LoadsBothKindsSortedByNameBytes)
{
    vrw::test::TempRepo repo;
    repo.init();
    const fs::path &root = repo.path();
    test::add_workstream(root, "002-b", "open");
    test::add_workstream(root, "999-last", "open");
    test::add_workstream(root, "1000-big", "proposed");
    test::add_workstream(root, "0002-same", "open");
    test::add_patch(root, "0002-same", "open");
    test::add_patch(root, "0001-a", "open");
    vrw::test::write(root, "workflow/workstreams/001-c/STATUS.md",
                     test::status_text("completed", "Add exports", "2024-06-02", "[3, 10]"));
    fs::create_directories(root / "workflow/workstreams/003-no-status");

    auto items = load_tracked_items(root);
    ASSERT_TRUE(items) << items.error().message();
    EXPECT_THAT(names_of(*items), ElementsAre("0001-a P", "0002-same W", "0002-same P", "001-c W", "002-b W",
                                              "1000-big W", "999-last W"));
    const TrackedItem &c = (*items)[3];
    EXPECT_EQ(c.path, root / "workflow/workstreams/001-c");
    EXPECT_EQ(c.status, "completed");
    EXPECT_EQ(c.summary, "Add exports");
    EXPECT_EQ(c.updated, "2024-06-02");
    EXPECT_THAT(c.prs, ElementsAre(3u, 10u));
    EXPECT_EQ((*items)[0].path, root / "workflow/patches/0001-a.md");
    EXPECT_TRUE((*items)[0].prs.empty());
}

TEST(TuiData, EmptyRepositoryWithoutPatchesFolder)
{
    vrw::test::TempRepo repo;
    repo.init();
    fs::remove(repo.path() / "workflow/patches");
    auto items = load_tracked_items(repo.path());
    ASSERT_TRUE(items) << items.error().message();
    EXPECT_TRUE(items->empty());
}

TEST(TuiData, OneBrokenStatusFileFailsTheWholeLoad)
{
    const struct {
        const char *file;
        const char *text;
    } cases[] = {
        {"workflow/workstreams/002-bad/STATUS.md", "---\nstatus: [open\n---\n"},
        {"workflow/patches/notes.txt", "just some notes\n"}, // every regular file there is a patch
    };
    for (const auto &c : cases) {
        vrw::test::TempRepo repo;
        repo.init();
        test::add_workstream(repo.path(), "001-good", "open");
        vrw::test::write(repo.path(), c.file, c.text);
        auto items = load_tracked_items(repo.path());
        ASSERT_FALSE(items) << c.file;
        EXPECT_EQ(items.error().message(), parse_status_file(repo.path() / c.file).error().message());
    }
}

TEST(TuiData, ArtifactsReadWholeOrExplainTheFailure)
{
    vrw::test::TempRepo repo;
    repo.init();
    const fs::path &root = repo.path();
    test::add_workstream(root, "001-a", "open");
    test::add_patch(root, "0001-p", "open");
    vrw::test::write(root, "workflow/workstreams/001-a/spec.md", "# Spec\n");
    vrw::test::write(root, "workflow/workstreams/001-a/plan.md", "bad \xff byte\n");
    auto items = load_tracked_items(root);
    ASSERT_TRUE(items) << items.error().message();
    const TrackedItem &patch = (*items)[0];
    const TrackedItem &workstream = (*items)[1];

    EXPECT_EQ(load_artifact(workstream, ItemDocument::spec), "# Spec\n");
    EXPECT_EQ(load_artifact(workstream, ItemDocument::status), test::status_text("open"));
    EXPECT_EQ(load_artifact(patch, ItemDocument::patch), test::status_text("open"));
    EXPECT_EQ(load_artifact(workstream, ItemDocument::ux),
              "Missing artifact: " + (workstream.path / "ux.md").string() +
                  "\n\nFailed to read artifact: No such file or directory");
    EXPECT_EQ(load_artifact(workstream, ItemDocument::plan),
              "Missing artifact: " + (workstream.path / "plan.md").string() +
                  "\n\nFailed to read artifact: Invalid or incomplete multibyte or wide character");
}

} // namespace
} // namespace vrw::tui
