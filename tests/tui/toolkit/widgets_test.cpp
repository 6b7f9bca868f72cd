/*
 * Tests the widgets that draw into a Buffer. Block draws borders in its border style with the
 * title clipped over the top edge, and reports the inner area. wrap_line word-wraps glyph rows,
 * and Paragraph wraps, styles and scrolls lines. List draws entries of several lines with a
 * highlight symbol and style on the selected entry, moving ListState's offset only as far as
 * needed to keep the selection in view.
 */
#include "tui/toolkit/block.hpp"
#include "tui/toolkit/buffer_rows.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/paragraph.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::tui {
namespace {

using ::testing::ElementsAre;

constexpr Style k_cyan{Color::cyan, std::nullopt, Modifier::none};
constexpr Style k_highlight{Color::black, Color::cyan, Modifier::bold};

TEST(Block, BordersTitleAndInnerArea)
{
    Buffer buffer(Rect{0, 0, 9, 4});
    const Block block{Borders::all, Line("Statuses"), k_cyan, {}};
    block.render(buffer.area(), buffer);
    // The eight-character title is cut to the 7 columns between the corners.
    EXPECT_THAT(test::rows(buffer), ElementsAre("┌Statuse┐", "│       │", "│       │", "└───────┘"));
    EXPECT_EQ(block.inner(buffer.area()), (Rect{1, 1, 7, 2}));
    EXPECT_EQ(buffer.cell(0, 0).fg, Color::cyan);
    EXPECT_EQ(buffer.cell(8, 3).fg, Color::cyan);
    EXPECT_EQ(buffer.cell(1, 0).fg, Color::reset); // the title keeps the default style
}

TEST(Block, TopBorderOnly)
{
    Buffer buffer(Rect{0, 0, 8, 3});
    const Block block{Borders::top, Line("Help"), {}, {}};
    block.render(Rect{0, 1, 8, 2}, buffer);
    EXPECT_THAT(test::rows(buffer), ElementsAre("        ", "Help────", "        "));
    // Only the top border takes a row, so the inner area loses one row and no columns.
    EXPECT_EQ(block.inner(Rect{0, 1, 8, 2}), (Rect{0, 2, 8, 1}));
}

TEST(Paragraph, WordWrapKeepsLeadingWhiteSpace)
{
    struct Case {
        const char *text;
        int width;
        std::vector<std::string> rows;
    };
    // Leading spaces stay on the first row, and white space at a break is dropped. A word longer
    // than the width is cut at the width, and a run of spaces longer than the width fills a row of
    // its own.
    const Case cases[] = {
        {"short", 10, {"short"}},
        {"hello big world", 10, {"hello big", "world"}},
        {"  indented words here", 10, {"  indented", "words here"}},
        {"abcdefghijkl mn", 5, {"abcde", "fghij", "kl mn"}},
        {"ab  cd", 3, {"ab", "cd"}},
        {"a   ", 2, {"a"}},
        {"      x", 4, {"    ", "  x"}},
        {"中文 字字", 4, {"中文", "字字"}},
        {"a\xC2\xA0"
         "bcd e",
         4,
         {"a\xC2\xA0"
          "bc",
          "d e"}}, // a no-break space joins its words
        {"", 5, {""}},
    };
    for (const Case &c : cases) {
        std::vector<Glyph> glyphs;
        append_glyphs(glyphs, c.text, {});
        std::vector<std::string> rows;
        for (const auto &row : wrap_line(glyphs, c.width)) {
            std::string text;
            for (const Glyph &glyph : row) {
                text += glyph.symbol;
            }
            rows.push_back(text);
        }
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

TEST(Paragraph, WrapsStylesAndScrolls)
{
    Buffer buffer(Rect{0, 0, 6, 3});
    const Paragraph paragraph{
        {Line({Span("one "), Span("two", k_cyan)}), Line("three four five"), Line("six")}, Wrap::word, 1};
    paragraph.render(buffer.area(), buffer);
    EXPECT_THAT(test::rows(buffer), ElementsAre("two   ", "three ", "four  "));
    EXPECT_EQ(buffer.cell(0, 0).fg, Color::cyan);

    Buffer unwrapped(Rect{0, 0, 6, 2});
    Paragraph{{Line({Span("one "), Span("two", k_cyan)}), Line("three four")}, Wrap::none, 0}.render(
        unwrapped.area(), unwrapped);
    // Without wrapping, lines are cut at the width, and the cyan span still starts at column 4.
    EXPECT_THAT(test::rows(unwrapped), ElementsAre("one tw", "three "));
    EXPECT_EQ(unwrapped.cell(4, 0).fg, Color::cyan);

    Buffer past_end(Rect{0, 0, 4, 1});
    // A scroll past the last row leaves the buffer blank.
    Paragraph{{Line("x")}, Wrap::word, 5}.render(past_end.area(), past_end);
    EXPECT_THAT(test::rows(past_end), ElementsAre("    "));
}

// Builds count entries, each the line itemN over a dim line, highlighted black on cyan in bold
// behind the "> " symbol.
List two_line_list(std::size_t count)
{
    List list{{}, k_highlight, "> "};
    for (std::size_t i = 0; i < count; ++i) {
        list.items.push_back(
            ListItem{{Line("item" + std::to_string(i)),
                      Line({Span("dim")}, Style{std::nullopt, std::nullopt, Modifier::dim})}});
    }
    return list;
}

TEST(List, HighlightsTheSelectedEntryBehindTheSymbol)
{
    Buffer buffer(Rect{0, 0, 9, 4});
    ListState state{1, 0};
    two_line_list(2).render(buffer.area(), buffer, state);
    EXPECT_THAT(test::rows(buffer), ElementsAre("  item0  ", "  dim    ", "> item1  ", "  dim    "));
    // The highlight covers the whole width and both lines of the selected entry, and its bold is
    // added to the second line's own dim.
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(buffer.cell(x, 2).bg, Color::cyan) << x;
        EXPECT_EQ(buffer.cell(x, 3).fg, Color::black) << x;
    }
    EXPECT_EQ(buffer.cell(2, 3).modifier, Modifier::dim | Modifier::bold);
    // Unselected entries keep the default background and are indented by the symbol's width.
    EXPECT_EQ(buffer.cell(2, 0).bg, Color::reset);
}

TEST(List, ScrollsOnlyAsFarAsNeeded)
{
    struct Case {
        std::size_t selected;
        std::size_t offset_before;
        std::size_t offset_after;
        const char *first_row;
    };
    // Five two-line entries in five rows: two whole entries and the first row of a third fit.
    const Case cases[] = {
        {0, 0, 0, "> item0"}, {1, 0, 0, "  item0"}, {2, 0, 1, "  item1"}, {4, 0, 3, "  item3"},
        {3, 3, 3, "> item3"}, {1, 3, 1, "> item1"}, {9, 0, 3, "  item3"}, // past the end: the last entry
    };
    // Selecting entry 2 from offset 0 scrolls to 1, so entries 1 and 2 fit whole; selecting entry
    // 1 from offset 3 scrolls back to 1; selecting entry 3 at offset 3 needs no scrolling.
    for (const Case &c : cases) {
        Buffer buffer(Rect{0, 0, 9, 5});
        ListState state{c.selected, c.offset_before};
        two_line_list(5).render(buffer.area(), buffer, state);
        EXPECT_EQ(state.offset, c.offset_after) << c.selected;
        EXPECT_EQ(test::rows(buffer)[0], std::string(c.first_row) + "  ") << c.selected;
    }
}

TEST(List, EntryTallerThanTheAreaShowsItsTop)
{
    Buffer buffer(Rect{0, 0, 9, 1});
    ListState state{1, 0};
    two_line_list(2).render(buffer.area(), buffer, state);
    // The offset moves to the selected entry even though only its first line fits.
    EXPECT_EQ(state.offset, 1u);
    EXPECT_THAT(test::rows(buffer), ElementsAre("> item1  "));
}

} // namespace
} // namespace vrw::tui
