/*
 * Checks load_tracked_items and load_artifact against a temporary repository that TuiTest's
 * helpers fill. Workstreams are folders under workflow/workstreams with a STATUS.md, and patches
 * are files under workflow/patches. Loading merges both kinds sorted by name bytes and leaves out
 * a workstream folder without a status file. One unparsable status file fails the whole load with
 * the parser's own message. An artifact is returned as its text or as an explanation of why it
 * could not be read.
 */
#include "model/status_document.hpp"
#include "tui/data.hpp"
#include "tui/tui_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::tui {
namespace {

using ::testing::ElementsAre;

class TuiData : public test::TuiTest {};

std::vector<std::string> names_of(const std::vector<TrackedItem> &items)
{
    std::vector<std::string> names;
    for (const TrackedItem &item : items) {
        // The kind letter is added so a single list of strings shows both name and kind, e.g.
        // "0002-same W".
        names.push_back(item.name + (item.kind == model::ItemKind::workstream ? " W" : " P"));
    }
    return names;
}

TEST_F(TuiData, LoadsBothKindsSortedByNameBytes)
{
    add_workstream("002-b", "open");
    add_workstream("999-last", "open");
    add_workstream("1000-big", "proposed");
    add_workstream("0002-same", "open");
    add_patch("0002-same", "open");
    add_patch("0001-a", "open");
    write("workflow/workstreams/001-c/STATUS.md",
          test::status_text("completed", "Add exports", "2024-06-02", "[3, 10]"));
    fs::create_directories(root() / "workflow/workstreams/003-no-status");

    auto items = load_tracked_items(root());
    ASSERT_TRUE(items) << items.error().message();
    // The order is byte order, not numeric order. "0002-same" precedes "001-c" because '0' < '1'
    // at the third byte, and "1000-big" precedes "999-last". "003-no-status" is absent because it
    // has no status file.
    EXPECT_THAT(names_of(*items), ElementsAre("0001-a P", "0002-same W", "0002-same P", "001-c W", "002-b W",
                                              "1000-big W", "999-last W"));
    // Index 3 is 001-c in the sorted list above.
    const TrackedItem &c = (*items)[3];
    EXPECT_EQ(c.path, root() / "workflow/workstreams/001-c");
    EXPECT_EQ(c.status, "completed");
    EXPECT_EQ(c.summary, "Add exports");
    EXPECT_EQ(c.updated, "2024-06-02");
    EXPECT_THAT(c.prs, ElementsAre(3u, 10u));
    // A patch's path is its file, while a workstream's path is its folder.
    EXPECT_EQ((*items)[0].path, root() / "workflow/patches/0001-a.md");
    EXPECT_TRUE((*items)[0].prs.empty());
}

TEST_F(TuiData, EmptyRepositoryWithoutPatchesFolder)
{
    fs::remove(root() / "workflow/patches");
    auto items = load_tracked_items(root());
    ASSERT_TRUE(items) << items.error().message();
    EXPECT_TRUE(items->empty());
}

TEST_F(TuiData, OneBrokenStatusFileFailsTheWholeLoad)
{
    const struct {
        const char *file;
        const char *text;
    } cases[] = {
        {"workflow/workstreams/002-bad/STATUS.md", "---\nstatus: [open\n---\n"},
        {"workflow/patches/notes.txt", "just some notes\n"}, // every regular file there is a patch
    };
    add_workstream("001-good", "open");
    for (const auto &c : cases) {
        // Each case is written, loaded and removed before the next one, so every load sees exactly
        // one broken file next to the valid 001-good.
        write(c.file, c.text);
        auto items = load_tracked_items(root());
        ASSERT_FALSE(items) << c.file;
        // The load passes the parser's error message through unchanged.
        EXPECT_EQ(items.error().message(), model::parse_status_file(root() / c.file).error().message());
        fs::remove(root() / c.file);
    }
}

TEST_F(TuiData, ArtifactsReadWholeOrExplainTheFailure)
{
    add_workstream("001-a", "open");
    add_patch("0001-p", "open");
    write("workflow/workstreams/001-a/spec.md", "# Spec\n");
    write("workflow/workstreams/001-a/plan.md", "bad \xff byte\n");
    const std::vector<TrackedItem> items = load();
    // Sorted by name, "0001-p" precedes "001-a", so the patch comes first.
    ASSERT_EQ(items.size(), 2u);
    const TrackedItem &patch = items[0];
    const TrackedItem &workstream = items[1];

    EXPECT_EQ(load_artifact(workstream, model::ItemDocument::spec), "# Spec\n");
    EXPECT_EQ(load_artifact(workstream, model::ItemDocument::status), test::status_text("open"));
    EXPECT_EQ(load_artifact(patch, model::ItemDocument::patch), test::status_text("open"));
    // ux.md was never written; a missing file gives explanatory text rather than an error.
    EXPECT_EQ(load_artifact(workstream, model::ItemDocument::ux),
              "Missing artifact: " + (workstream.path / "ux.md").string() +
                  "\n\nFailed to read artifact: No such file or directory");
    // plan.md exists but holds a byte the reader rejects, and that failure is reported with the
    // same "Missing artifact" heading followed by the system's error text.
    EXPECT_EQ(load_artifact(workstream, model::ItemDocument::plan),
              "Missing artifact: " + (workstream.path / "plan.md").string() +
                  "\n\nFailed to read artifact: Invalid or incomplete multibyte or wide character");
}

} // namespace
} // namespace vrw::tui
