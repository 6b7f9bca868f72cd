/*
 * Tests the three-pane terminal UI by drawing a TuiState into an off-screen Buffer and reading
 * back the symbol and style of single cells. The draw helper is the reference: it renders each
 * frame from scratch with no cache. The preview tests instead keep one PreviewCache across a
 * series of frames, change the document on disk between them, and check the cache's read and
 * render counters. Each of those frames must then equal a fresh draw cell for cell. Other tests
 * cover item lines, preview titles, the cap on kept preview lines, and stripping control
 * characters out of user text.
 */
#include "tui/markdown.hpp"
#include "tui/render.hpp"
#include "tui/toolkit/buffer_rows.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/tui_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

namespace vrw::tui {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Fixture whose write, add_workstream, loaded and root calls lay out a workflow tree on disk and
// load it into a TuiState.
class TuiFrame : public test::TuiTest {};

// Draws a frame through the draw_ui overload that takes no PreviewCache, so the cache tests use it
// as the uncached reference.
Buffer draw(const TuiState &state, int width, int height)
{
    // The buffer starts at the origin, so cell coordinates are plain terminal columns and rows.
    Buffer buffer(Rect{0, 0, width, height});
    Frame frame(buffer);
    draw_ui(frame, state);
    return buffer;
}

// The text of row `y` from column `x` on, `width` columns or to the end.
std::string row_from(const Buffer &buffer, int y, int x, int width = 1 << 20)
{
    // Symbols are concatenated as UTF-8, so the result's byte length can exceed the number of
    // columns read.
    std::string text;
    // The end is clamped to the buffer's right edge, so the default width means "to the end". For
    // example, row_from(b, 2, 59, 10) on a 70-wide buffer reads columns 59 to 68.
    for (int column = x; column < std::min(buffer.area().right(), x + width); ++column) {
        text += buffer.cell(column, y).symbol;
    }
    return text;
}

// All three attributes must match at once; a cell with the right colours but an extra modifier
// fails.
bool has(const Cell &cell, Color fg, Color bg, Modifier modifier)
{
    return cell.fg == fg && cell.bg == bg && cell.modifier == modifier;
}

// Pane layout here is Statuses at columns 0-17, Tracked Items at 18-57 and Preview at 58-109. Rows
// 0-9 hold the panes, row 10 the Help title and row 11 the key hints.
TEST_F(TuiFrame, ThreePanesListsAndHighlight)
{
    // The PR list is shown as "PRs 12, 15", cut off at the pane's inner width.
    write("workflow/workstreams/001-billing/STATUS.md",
          test::status_text("open", "Add exports", "2024-05-01", "[12, 15]"));
    write("workflow/workstreams/001-billing/spec.md", "# Billing\n\nBody text here.\n");
    write("workflow/patches/0002-fix.md", test::status_text("open", "Fix typo", "2024-04-02"));
    // A completed item only raises the completed count; it never appears in the open list.
    add_workstream("003-done", "completed");
    TuiState state = loaded();
    // Index 1 of the open list is 001-billing, because the patch 0002-fix sorts first.
    state.item_index = 1;
    // Artifact 1 is SPEC, which the title marks in brackets.
    state.artifact_index = 1;

    const Buffer buffer = draw(state, 110, 12);
    EXPECT_THAT(
        vrw::tui::test::rows(buffer),
        ElementsAre(
            "┌Statuses────────┐┌Tracked Items─────────────────────────┐┌001-billing · STATUS [SPEC] UX PLAN "
            "TASKS─────────┐",
            "│  proposed (0)  ││  [P] 0002-fix                        ││Billing                              "
            "     "
            "        │",
            "│> open (2)      ││  2024-04-02 | Fix typo               ││                                     "
            "     "
            "        │",
            "│  completed (1) ││> [W] 001-billing                     ││Body text here.                      "
            "     "
            "        │",
            "│                ││  2024-05-01 | Add exports | PRs 12, 1││                                     "
            "     "
            "        │",
            "│                ││                                      ││                                     "
            "     "
            "        │",
            "│                ││                                      ││                                     "
            "     "
            "        │",
            "│                ││                                      ││                                     "
            "     "
            "        │",
            "│                ││                                      ││                                     "
            "     "
            "        │",
            "└────────────────┘└──────────────────────────────────────┘└─────────────────────────────────────"
            "─────"
            "────────┘",
            "Help────────────────────────────────────────────────────────────────────────────────────────────"
            "────"
            "──────────",
            "Tab focus | j/k move | h/l switch status or artifact | s cycle status | q quit                  "
            "    "
            "          "));

    // Only the focused pane's border is Cyan; titles keep the default style.
    EXPECT_EQ(buffer.cell(0, 0).fg, Color::reset);
    // Column 18 is the left border of Tracked Items, the pane focused after loading; (57,5) is its
    // right border.
    EXPECT_EQ(buffer.cell(18, 0).fg, Color::cyan);
    EXPECT_EQ(buffer.cell(57, 5).fg, Color::cyan);
    // Column 19 holds the first letter of the "Tracked Items" title, which stays in the default
    // colour even though the border is cyan.
    EXPECT_EQ(buffer.cell(19, 0).fg, Color::reset);
    EXPECT_EQ(buffer.cell(58, 0).fg, Color::reset);

    // The selected status and both rows of the selected item are highlighted across the inner width.
    const Modifier bold = Modifier::bold;
    // Row 2 is "open" in Statuses; columns 1 to 16 span its whole inner width, and row 1
    // (proposed) stays plain.
    for (const int x : {1, 10, 16}) {
        EXPECT_TRUE(has(buffer.cell(x, 2), Color::black, Color::cyan, bold)) << x;
        EXPECT_TRUE(has(buffer.cell(x, 1), Color::reset, Color::reset, Modifier::none)) << x;
    }
    // Row 3 is the first line of the selected item, highlighted from its first inner column (19)
    // to its last (56).
    for (const int x : {19, 30, 56}) {
        EXPECT_TRUE(has(buffer.cell(x, 3), Color::black, Color::cyan, bold)) << x;
    }
    EXPECT_EQ(buffer.cell(19, 3).symbol, ">");
    EXPECT_TRUE(has(buffer.cell(19, 4), Color::black, Color::cyan, bold)); // no symbol on the second row
    for (const int x : {21, 30, 56}) {
        // The dim of the second line is added on top of the selection's bold.
        EXPECT_TRUE(has(buffer.cell(x, 4), Color::black, Color::cyan, bold | Modifier::dim)) << x;
    }
    // Unselected entries: the first line plain, the second dimmed.
    EXPECT_TRUE(has(buffer.cell(21, 1), Color::reset, Color::reset, Modifier::none));
    EXPECT_TRUE(has(buffer.cell(21, 2), Color::reset, Color::reset, Modifier::dim));
    // The Preview shows the rendered document.
    EXPECT_TRUE(has(buffer.cell(59, 1), Color::cyan, Color::reset, bold | Modifier::underlined));
    EXPECT_TRUE(has(buffer.cell(59, 3), Color::reset, Color::reset, Modifier::none));
    EXPECT_TRUE(has(buffer.cell(0, 11), Color::reset, Color::reset, Modifier::none));
}

// The state is built by hand, so nothing is read from disk; status 0 is proposed, which has no
// items.
TEST_F(TuiFrame, EmptyStatesAndFooterMessage)
{
    TuiState state;
    state.items = {test::item("001-a", "open")};
    state.status_index = 0;
    state.focus = FocusedPane::preview;
    state.message = "Updated workstream 001-b to completed";

    // At 100 columns the Preview spans columns 58-99, and the message takes the place of the key
    // hints on the last row.
    const Buffer buffer = draw(state, 100, 8);
    EXPECT_THAT(vrw::tui::test::rows(buffer),
                ElementsAre("┌Statuses────────┐┌Tracked "
                            "Items─────────────────────────┐┌Preview─────────────────────────────────┐",
                            "│> proposed (0)  ││No items with status `proposed`.      ││No tracked item "
                            "selected.               │",
                            "│  open (1)      ││                                      ││                     "
                            "                   │",
                            "│  completed (0) ││Try a different status or create a new││                     "
                            "                   │",
                            "│                ││workstream or patch.                  ││                     "
                            "                   │",
                            "└────────────────┘└──────────────────────────────────────┘└─────────────────────"
                            "───────────────────┘",
                            "Help────────────────────────────────────────────────────────────────────────────"
                            "────────────────────",
                            "Updated workstream 001-b to completed                                           "
                            "                    "));
    // With focus on the Preview only its border (column 58) is cyan.
    EXPECT_EQ(buffer.cell(18, 0).fg, Color::reset);
    EXPECT_EQ(buffer.cell(58, 0).fg, Color::cyan);

    state.status_index = 1;
    // Status 1 shows 001-a; artifact index 5 is past its five artifacts (0 to 4).
    state.artifact_index = 5;
    const Buffer no_artifact = draw(state, 100, 8);
    // Reading from column 58 includes both Preview borders; the message wraps at the 40-column
    // inner width.
    EXPECT_EQ(row_from(no_artifact, 1, 58), "│No artifact available for the selected  │");
    EXPECT_EQ(row_from(no_artifact, 2, 58), "│item.                                   │");
}

TEST_F(TuiFrame, EntriesAndTitles)
{
    TrackedItem item = test::item("001-a", "open");
    item.prs = {3, 10};
    // A workstream's second line is one dimmed span, with its PRs joined by ", " after "PRs ".
    EXPECT_EQ(item_list_line(item).lines,
              (Text{Line("[W] 001-a"),
                    Line({Span("2024-05-01 | Summary | PRs 3, 10")}, Style().with_modifier(Modifier::dim))}));
    // A patch gets "[P]", and with no PRs the second line has no PR part.
    const TrackedItem patch = test::item("0002-fix", "open", model::ItemKind::patch);
    EXPECT_EQ(item_list_line(patch).lines[0], Line("[P] 0002-fix"));
    EXPECT_EQ(item_list_line(patch).lines[1].spans, std::vector<Span>{Span("2024-05-01 | Summary")});

    // A patch title names its single document without brackets, while a workstream title lists all
    // five tabs and brackets the selected one.
    EXPECT_EQ(preview_title(patch, model::ItemDocument::patch), "0002-fix · PATCH");
    EXPECT_EQ(preview_title(item, model::ItemDocument::status), "001-a · [STATUS] SPEC UX PLAN TASKS");
    EXPECT_EQ(preview_title(item, model::ItemDocument::tasks), "001-a · STATUS SPEC UX PLAN [TASKS]");
    EXPECT_THAT(artifact_tab_labels(model::ItemDocument::spec),
                ElementsAre("STATUS", "[SPEC]", "UX", "PLAN", "TASKS"));
}

TEST_F(TuiFrame, PreviewReadsTheDocumentAtItsInnerWidth)
{
    add_workstream("001-a", "open");
    // The spec is one ten-character code block, so the wrapping inside the box can be counted.
    write("workflow/workstreams/001-a/spec.md", "```\nabcdefghij\n```\n");
    TuiState state = loaded();
    state.artifact_index = 1;

    // 68 columns leave the Preview 10: the document is rendered at 8, a code box fills the text area.
    const Buffer narrow = draw(state, 68, 9);
    std::vector<std::string> preview;
    // Rows 0 to 6 are the Preview pane; rows 7 and 8 are Help and the footer.
    for (int y = 0; y < 7; ++y) {
        preview.push_back(row_from(narrow, y, 58));
    }
    EXPECT_THAT(preview, ElementsAre("┌001-a · ┐", "│┌ code ┐│", "││ abcd ││", "││ efgh ││", "││ ij   ││",
                                     "│└──────┘│", "└────────┘"));

    // A document that cannot be read is shown, not raised.
    state.artifact_index = 2;
    // At 200 columns the messages fit on one line each, so their starts can be matched.
    const Buffer missing = draw(state, 200, 9);
    const fs::path ux = root() / "workflow/workstreams/001-a/ux.md";
    // The message names the path as display_path shows it and is followed by a blank row, then by
    // the read error's text.
    EXPECT_THAT(row_from(missing, 1, 59), StartsWith("Missing artifact: " + display_path(ux) + "   "));
    EXPECT_THAT(row_from(missing, 2, 59), StartsWith("   "));
    EXPECT_THAT(row_from(missing, 3, 59), StartsWith("Failed to read artifact: No such file or directory "));
}

// Every frame reads the document; the kept lines are used only while the bytes and the width are those they
// were rendered from. Each step draws with the lines kept so far and must show exactly what a fresh frame
// shows.
TEST_F(TuiFrame, PreviewFollowsItsDocumentWithinOneFrame)
{
    add_workstream("001-a", "open");
    TuiState state = loaded();
    state.artifact_index = 1;

    // One frame of the sequence, with the cache counters expected once it is drawn.
    struct Step {
        const char *what;
        const char *document; // written before the frame; null: the file stays as it is
        int width;            // of the terminal; the code box is 60 columns narrower
        const char *code_row; // the Preview's second text row, inside the pane's borders
        // Counts are cumulative over the whole sequence, since one cache is kept for all steps.
        std::size_t renders;  // after the frame
    };
    // Renders rise for new bytes even at the same length, so bytes are compared, not only sizes.
    // They also rise for a new width, and when an earlier text comes back, because only the latest
    // rendering is kept.
    const Step steps[] = {
        {"first frame", "```\nabcd\n```\n", 70, "│ abcd   │", 1},
        {"nothing changed", nullptr, 70, "│ abcd   │", 1},
        {"same length, other bytes", "```\nwxyz\n```\n", 70, "│ wxyz   │", 2},
        {"other length", "```\nwxyz!\n```\n", 70, "│ wxyz!  │", 3},
        {"same bytes, other width", nullptr, 72, "│ wxyz!    │", 4},
        {"same bytes and width again", nullptr, 72, "│ wxyz!    │", 4},
        {"back to an earlier text", "```\nabcd\n```\n", 72, "│ abcd     │", 5},
    };
    // The cache is the only thing carried from one step to the next; each step draws into a new
    // buffer.
    PreviewCache preview;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.document != nullptr) {
            write("workflow/workstreams/001-a/spec.md", step.document);
        }
        Buffer kept(Rect{0, 0, step.width, 8});
        Frame frame(kept);
        draw_ui(frame, state, preview);
        EXPECT_EQ(preview.renders(), step.renders);
        // Reads the inner width only, leaving out the pane's borders. At width 70 this is columns
        // 59 to 68, which is the 10-column box row.
        EXPECT_EQ(row_from(kept, 2, 59, step.width - 60), step.code_row);
        const Buffer fresh = draw(state, step.width, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < step.width; ++x) {
                // ASSERT stops at the first differing cell instead of reporting every cell after
                // it.
                ASSERT_EQ(kept.cell(x, y), fresh.cell(x, y)) << x << "," << y;
            }
        }
    }
}

// An unchanged file is not read again: a frame first compares the file's stamp (identity, size, times) with
// the one taken before the last read. Each step draws with what was kept so far and must show exactly what a
// fresh frame shows.
TEST_F(TuiFrame, PreviewReadsItsDocumentOnlyWhenItsStampChanges)
{
    add_workstream("001-a", "open");
    TuiState state = loaded();
    state.artifact_index = 1;
    const fs::path spec = root() / "workflow/workstreams/001-a/spec.md";
    const fs::path replacement = root() / "workflow/workstreams/001-a/spec.md.new";
    // Times come from the file clock, so they can be written back with last_write_time; an hour
    // ago counts as settled.
    const auto now = fs::file_time_type::clock::now();
    const auto hour_ago = now - std::chrono::hours(1);
    // Writes the bytes and then sets the modification time, so content can change while the time
    // stays the same.
    const auto write_dated = [](const fs::path &path, const char *text, fs::file_time_type time) {
        ASSERT_TRUE(vrw::test::write_file(path, text));
        fs::last_write_time(path, time);
    };

    struct Step {
        const char *what;
        std::function<void()> change;
        int width;            // of the terminal; the code box is 60 columns narrower
        const char *code_row; // the Preview's second text row; null when the file is missing
        std::size_t reads;    // after the frame
        std::size_t renders;
    };
    // Traced from the counters: a new width renders without reading (1, 2), and a new time reads
    // but does not render the same bytes (2, 2). A future time reads on every frame but renders
    // again only when the bytes differ. A missing file still counts a read each frame but renders
    // only once.
    const Step steps[] = {
        {"first frame", [&] { write_dated(spec, "```\nabcd\n```\n", hour_ago); }, 70, "│ abcd   │", 1, 1},
        {"nothing changed", [] {}, 70, "│ abcd   │", 1, 1},
        {"other width: the kept bytes rendered again", [] {}, 72, "│ abcd     │", 1, 2},
        {"other time, same bytes", [&] { fs::last_write_time(spec, now - std::chrono::hours(2)); }, 72,
         "│ abcd     │", 2, 2},
        {"rewritten in place, same length, other time",
         [&] { write_dated(spec, "```\nwxyz\n```\n", hour_ago); }, 72, "│ wxyz     │", 3, 3},
        {"another file put in its place, same length and time",
         [&] {
             // Writing a separate file and renaming it over the spec gives the same length and
             // time but a new identity, which must still force a read.
             write_dated(replacement, "```\nmnop\n```\n", hour_ago);
             fs::rename(replacement, spec);
         },
         72, "│ mnop     │", 4, 4},
        {"rewritten in place, other length, same time",
         [&] { write_dated(spec, "```\nmnopq\n```\n", hour_ago); }, 72, "│ mnopq    │", 5, 5},
        // A time that has not settled proves nothing: a second write in the same tick would keep it.
        {"dated in the future", [&] { fs::last_write_time(spec, now + std::chrono::hours(1)); }, 72,
         "│ mnopq    │", 6, 5},
        {"dated in the future, unchanged", [] {}, 72, "│ mnopq    │", 7, 5},
        {"removed", [&] { fs::remove(spec); }, 72, nullptr, 8, 6},
        {"still missing", [] {}, 72, nullptr, 9, 6},
    };
    PreviewCache preview;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The change is applied before the frame so that this frame sees it.
        step.change();
        Buffer kept(Rect{0, 0, step.width, 8});
        Frame frame(kept);
        draw_ui(frame, state, preview);
        EXPECT_EQ(preview.reads(), step.reads);
        EXPECT_EQ(preview.renders(), step.renders);
        // A null row means the file is gone, so only the first text row's "Missing " prefix is
        // checked.
        if (step.code_row != nullptr) {
            EXPECT_EQ(row_from(kept, 2, 59, step.width - 60), step.code_row);
        } else {
            EXPECT_THAT(row_from(kept, 1, 59), StartsWith("Missing "));
        }
        const Buffer fresh = draw(state, step.width, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < step.width; ++x) {
                ASSERT_EQ(kept.cell(x, y), fresh.cell(x, y)) << x << "," << y;
            }
        }
    }
}

// The Preview keeps only the lines that scrolling can reach: at the largest scroll, in the tallest pane a
// terminal can have, it draws what the whole rendering draws.
TEST_F(TuiFrame, PreviewDrawsItsCappedLinesAsTheWholeDocumentAtTheLargestScroll)
{
    add_workstream("001-a", "open");
    std::string document;
    // The document gets 1000 lines more than the cap, so the cap must cut it.
    for (std::size_t i = 0; i < k_preview_max_lines + 1000; ++i) {
        document += std::to_string(i % 10) + "\n"; // a line each, none blank
    }
    write("workflow/workstreams/001-a/spec.md", document);
    const TuiState state = loaded();
    // Rendered at width 1, the same width the cache is asked for below.
    const Text whole = render_markdown(document, 1);
    ASSERT_GT(whole.size(), k_preview_max_lines);

    PreviewCache preview;
    // The cache is used directly at width 1, so that its kept lines can be compared with the whole
    // rendering.
    const Text &kept = preview.lines(state.items[0], model::ItemDocument::spec, 1);
    EXPECT_EQ(kept.size(), k_preview_max_lines);
    // The largest value the state's scroll field can hold.
    const int scroll = std::numeric_limits<decltype(TuiState::scroll)>::max();
    // One column wide and as tall as a terminal height held in an unsigned short can be.
    const Rect area{0, 0, 1, std::numeric_limits<unsigned short>::max()};
    Buffer from_kept(area);
    Buffer from_whole(area);
    // Both renderings use the same wrap, scroll and area, so any difference can only come from the
    // dropped lines.
    render_paragraph(kept, Wrap::word, scroll, area, from_kept);
    render_paragraph(whole, Wrap::word, scroll, area, from_whole);
    // The pane's last row shows the last line kept.
    EXPECT_EQ(row_from(from_kept, area.height - 1, 0), std::to_string((k_preview_max_lines - 1) % 10));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            ASSERT_EQ(from_kept.cell(x, y), from_whole.cell(x, y)) << x << "," << y;
        }
    }
}

TEST_F(TuiFrame, NoControlCharacterReachesTheCells)
{
    TuiState state;
    // The name carries an escape sequence and a bell byte.
    TrackedItem patch = test::item("0003-\x1b[2Jred\x07", "open", model::ItemKind::patch);
    // The summary mixes a tab, a CR LF pair and a two-byte C1 control.
    patch.summary = "tab\there\r\nnext \xc2\x9b line";
    state.items = {patch};
    // The message carries an escape sequence ended by a bell byte.
    state.message = "Updated patch \x1b]0;title\x07";
    const Buffer buffer = draw(state, 100, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 100; ++x) {
            const std::string &symbol = buffer.cell(x, y).symbol;
            for (std::size_t i = 0; i < symbol.size(); ++i) {
                const auto byte = static_cast<unsigned char>(symbol[i]);
                // Rejects C0 controls and DEL in any byte of any cell.
                EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << x << "," << y;
                // U+0080 to U+009F are the C1 controls.
                EXPECT_FALSE(byte == 0xc2 && i + 1 < symbol.size() &&
                             static_cast<unsigned char>(symbol[i + 1]) < 0xa0)
                    << x << "," << y;
            }
        }
    }
    // The escape and bell bytes each become U+FFFD, while the printable "[2Jred" between them is
    // kept.
    EXPECT_EQ(row_from(buffer, 1, 18, 40), "│> [P] 0003-\uFFFD[2Jred\uFFFD                   │");
}

} // namespace
} // namespace vrw::tui
