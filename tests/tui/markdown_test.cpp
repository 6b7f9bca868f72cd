/*
 * Checks render_markdown, which turns Markdown into styled Text lines for a given width. Source
 * lines stay as lines, and nothing but code is cut to the width. The plain helper joins each
 * line's spans, so layout can be compared apart from styling, and other checks compare spans and
 * styles exactly. The overload that takes a MarkdownArena, reused storage and a line cap must give
 * exactly what a fresh call gives, or the prefix of it.
 */
#include "tui/markdown.hpp"
#include "tui/toolkit/buffer_rows.hpp"
#include "tui/toolkit/paragraph.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vrw::tui {
namespace {

using ::testing::ElementsAre;

// k_prefix styles quote prefixes and list markers; the two code styles below are a box's frame and
// its rows.
const Style k_prefix(Color::cyan, std::nullopt, Modifier::bold);
const Style k_code_frame(Color::yellow, Color::dark_gray, Modifier::bold);
const Style k_code_row(Color::green, Color::dark_gray);

// Each line's spans joined.
std::vector<std::string> plain(const Text &text)
{
    std::vector<std::string> out;
    for (const Line &line : text) {
        std::string joined;
        for (const Span &span : line.spans) {
            joined += span.content;
        }
        out.push_back(joined);
    }
    return out;
}

std::string repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

TEST(Markdown, EmptyTextIsOneEmptyLine)
{
    // Empty and whitespace-only input give one line without spans, not zero lines.
    for (const char *text : {"", "\n\n", "  \n\t\n"}) {
        const Text lines = render_markdown(text, 40);
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_TRUE(lines[0].spans.empty());
    }
}

TEST(Markdown, HeadingsAreStyledByLevelAndFollowedByABlankLine)
{
    const Text lines = render_markdown("# One\n## Two\n### Three\n#### Four\n###### Six\n\nBody\n", 40);
    // Each heading is followed by one blank line, so the heading styles sit at the even indexes
    // checked below.
    EXPECT_THAT(plain(lines), ElementsAre("One", "", "Two", "", "Three", "", "Four", "", "Six", "", "Body"));
    EXPECT_EQ(lines[0].style, Style(Color::cyan, std::nullopt, Modifier::bold | Modifier::underlined));
    EXPECT_EQ(lines[2].style, Style(Color::cyan, std::nullopt, Modifier::bold));
    EXPECT_EQ(lines[4].style, Style(Color::white, std::nullopt, Modifier::bold));
    // Levels four and six share plain bold without a colour.
    EXPECT_EQ(lines[6].style, Style().with_modifier(Modifier::bold));
    EXPECT_EQ(lines[8].style, Style().with_modifier(Modifier::bold));
    EXPECT_EQ(lines[10].style, Style());
}

TEST(Markdown, SourceLinesStayLinesAndNothingIsWrapped)
{
    const std::string long_line(300, 'x');
    // A trailing double space and a backslash break each end a line and leave no mark behind; 300
    // columns at width 20 stay on one line.
    EXPECT_THAT(plain(render_markdown("one\ntwo  \nthree\\\nfour\n\n" + long_line, 20)),
                ElementsAre("one", "two", "three", "four", "", long_line));
}

TEST(Markdown, QuotesPrefixEveryLine)
{
    const Text lines = render_markdown("> quoted\n> more\n>\n> > deep\n\nafter", 40);
    EXPECT_THAT(plain(lines), ElementsAre("> quoted", "> more", "", "> > deep", "", "after"));
    // The prefix is a span of its own, and nested quotes give one combined prefix span "> > ".
    EXPECT_EQ(lines[0].spans, (std::vector<Span>{Span("> ", k_prefix), Span("quoted")}));
    EXPECT_EQ(lines[3].spans.front(), Span("> > ", k_prefix));
}

TEST(Markdown, ListsGetMarkersAndNoIndentation)
{
    struct Case {
        const char *markdown;
        std::vector<std::string> lines;
    };
    // Ordered items count on from the first number, so "7, 1, 1" shows as 7, 8, 9. A nested list
    // ends with a blank line before the next outer item, and a loose list gets no blank lines
    // between its items.
    const Case cases[] = {
        {"1. a\n2. b", {"1. a", "2. b"}},
        {"7. a\n1. b\n1. c", {"7. a", "8. b", "9. c"}},
        {"0) zero", {"0. zero"}},
        {"- a", {"• a"}},
        {"- a\n- b\n  - c\n- d", {"• a", "• b", "• c", "", "• d"}},
        {"- a\n\n- b\n\n- c", {"• a", "• b", "• c"}},                       // loose
        {"1. a\n   - x\n   - y\n2. b", {"1. a", "• x", "• y", "", "2. b"}}, // nested in an ordered list
        {"- one\n  two\n\n  para\n- b", {"• one", "two", "para", "• b"}},
        {"- > q\n- b", {"> • q", "", "• b"}}, // the quote opens before the marker is placed
        {"-\n- b", {"• b"}},                  // an empty item's marker is dropped by the next one
        {"- a\n\nText", {"• a", "", "Text"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(plain(render_markdown(c.markdown, 40)), c.lines) << c.markdown;
    }
    // The marker and its trailing space form one prefix span.
    const Text lines = render_markdown("3. a", 40);
    EXPECT_EQ(lines[0].spans, (std::vector<Span>{Span("3. ", k_prefix), Span("a")}));
}

TEST(Markdown, InlineStyles)
{
    // Strikethrough and table pipes stay literal text, and HTML tags are dim spans around plain
    // inner text.
    const Text lines = render_markdown("**b** *i* ***bi*** `code` <b>x</b> ~~s~~ | t |", 80);
    const Style plain_style;
    const std::vector<Span> expected = {
        Span("b", Style().with_modifier(Modifier::bold)),
        Span(" ", plain_style),
        Span("i", Style().with_modifier(Modifier::italic)),
        Span(" ", plain_style),
        Span("bi", Style().with_modifier(Modifier::bold | Modifier::italic)),
        Span(" ", plain_style),
        Span("code", Style(Color::yellow, Color::dark_gray)),
        Span(" ", plain_style),
        Span("<b>", Style(Color::dark_gray)),
        Span("x", plain_style),
        Span("</b>", Style(Color::dark_gray)),
        Span(" ~~s~~ | t |", plain_style),
    };
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].spans, expected);
    // Links show their text only; smart punctuation stays off.
    EXPECT_THAT(plain(render_markdown("[text](http://x) ![alt](i.png) \"q\" -- ...", 80)),
                ElementsAre("text alt \"q\" -- ..."));
}

TEST(Markdown, CodeBlocksAreBoxesOfTheWidth)
{
    const Text lines = render_markdown("```yaml\nkey: value\n```\nafter", 20);
    // Five lines: the top frame, one row, the bottom frame, a blank line and "after".
    ASSERT_EQ(lines.size(), 5u);
    // At width 20, "┌ code: yaml " takes 13 columns, and six rules plus "┐" bring it to 20.
    EXPECT_EQ(lines[0].spans,
              (std::vector<Span>{Span("┌ code: yaml " + repeat("─", 6) + "┐", k_code_frame)}));
    // The row is "│ ", ten columns of text padded with six spaces to 16, then " │": 20 columns.
    EXPECT_EQ(lines[1].spans, (std::vector<Span>{Span("│ key: value       │", k_code_row)}));
    EXPECT_EQ(lines[2].spans, (std::vector<Span>{Span("└" + repeat("─", 18) + "┘", k_code_frame)}));
    EXPECT_TRUE(lines[3].spans.empty());
    EXPECT_THAT(plain(lines)[4], "after");

    // Below 8 the box is 8 columns wide; an indented block has no language.
    EXPECT_THAT(plain(render_markdown("    ab\n", 3)), ElementsAre("┌ code ┐", "│ ab   │", "└──────┘"));
    // Lines are cut into chunks of width - 4 columns, the last padded.
    EXPECT_THAT(plain(render_markdown("```\n0123456789\n```", 8)),
                ElementsAre("┌ code ┐", "│ 0123 │", "│ 4567 │", "│ 89   │", "└──────┘"));
    // Two line feeds are two empty lines.
    EXPECT_THAT(plain(render_markdown("```\n\n\n```", 8)),
                ElementsAre("┌ code ┐", "│      │", "│      │", "└──────┘"));
    // A label wider than the box is not cut.
    EXPECT_THAT(plain(render_markdown("```a-long-language\n```", 8)),
                ElementsAre("┌ code: a-long-language ┐", "└──────┘"));
}

TEST(Markdown, CodeRowsAreExactlyTheWidthWhateverTheirCharacters)
{
    // Columns are counted by display width. Each wide character takes two, so four content columns
    // hold two of them, and the combining marks take none. Each byte of "a\x01\tb" counts as one,
    // so that row fills the width exactly.
    const Text lines = render_markdown("```\n中中中\ne\xCC\x81\xCC\x81x\na\x01\tb\n```", 8);
    EXPECT_THAT(plain(lines), ElementsAre("┌ code ┐", "│ 中中 │", "│ 中   │", "│ e\xCC\x81\xCC\x81x   │",
                                          "│ a\x01\tb │", "└──────┘"));
    for (const Line &line : lines) {
        EXPECT_EQ(line.width(), 8) << plain({line})[0];
    }
}

TEST(Markdown, CodeBoxFillsAWrappedParagraphOfItsWidthExactly)
{
    Buffer buffer(Rect{0, 0, 10, 5});
    // Word wrapping at the box's own width never breaks a row, since every row is exactly 10
    // columns; the text is split into chunks of 6 (abcdef, ghij), and the fifth buffer row stays
    // blank.
    Paragraph{render_markdown("```\nabcdefghij\n```", 10), Wrap::word, 0}.render(buffer.area(), buffer);
    EXPECT_THAT(test::rows(buffer),
                ElementsAre("┌ code ──┐", "│ abcdef │", "│ ghij   │", "└────────┘", "          "));
}

TEST(Markdown, CodeBlocksInQuotesAndListsHaveNoPrefix)
{
    // Neither the box nor its rows carry the quote prefix; the text after the box keeps "> " and
    // is set apart by a blank line.
    EXPECT_THAT(plain(render_markdown("> ```\n> x\n> ```\n> after", 8)),
                ElementsAre("┌ code ┐", "│ x    │", "└──────┘", "", "> after"));
    // The item's marker waits for the item's first text.
    EXPECT_THAT(plain(render_markdown("- ```\n  x\n  ```\n  after", 8)),
                ElementsAre("┌ code ┐", "│ x    │", "└──────┘", "", "• after"));
}

TEST(Markdown, OneArenaRendersEachDocumentAsAFreshOneWould)
{
    // Larger than one of the arena's blocks, so that a parse spans several and the next reuses them dirty.
    std::string large;
    // About 3 MiB of text, so one parse fills several arena blocks.
    for (int i = 0; large.size() < (3u << 20); ++i) {
        large += "## Part " + std::to_string(i) +
                 "\n\nSome *text* with `code` and a [link](x).\n\n> quote\n\n```c\nint x;\n```\n\n";
    }
    const std::string documents[] = {
        large,
        "# Small\n\n- one\n- two\n",
        "caf\xC3\xA9 \xFF bad \xE2\x82 bytes\n\n```\n\xC3\n```\n",
        large + "tail paragraph\n",
        "",
    };
    MarkdownArena arena;
    // Storage starts with a leftover line, so the overload must clear the Text it is given rather
    // than append to it; each result is moved back in to be reused next time.
    Text storage = {Line("left over")};
    for (const std::string &document : documents) {
        SCOPED_TRACE(document.substr(0, 20));
        Text rendered = render_markdown(document, 30, arena, std::move(storage));
        EXPECT_EQ(rendered, render_markdown(document, 30));
        storage = std::move(rendered);
    }
}

// A cap on the lines gives exactly the first lines of the whole rendering, whatever block the cap falls in,
// and no more: blank lines before the cap stay when text follows past it, and go when nothing does.
TEST(Markdown, CappedRenderingIsThePrefixOfTheWholeOne)
{
    const std::string documents[] = {
        "one\n\ntwo\n\nthree\n",
        "# Head\n\n```c\n1\n2\n3\n4\n```\nafter\n",
        "- a\n- b\n  - c\n\n> q\n> r\n\n---\n\ntext",
        "> a\n>\n> > b\n\n1. x\n2. y\n\n<!-- end -->\n",
        "-\n\nafter an empty item\n\n-\n",
        // A reference defined at the end changes the first line: the whole document is parsed.
        "[shown][ref] first\n\nsecond\n\n[ref]: /target\n",
    };
    MarkdownArena arena;
    for (const std::string &document : documents) {
        const Text whole = render_markdown(document, 12);
        // The cap goes one past the line count so that a cap beyond the end also returns the whole
        // rendering.
        for (std::size_t cap = 1; cap <= whole.size() + 1; ++cap) {
            SCOPED_TRACE(document + " capped at " + std::to_string(cap));
            const Text prefix(whole.begin(),
                              whole.begin() + static_cast<std::ptrdiff_t>(std::min(cap, whole.size())));
            const Text capped = render_markdown(document, 12, arena, Text(), cap);
            EXPECT_EQ(plain(capped), plain(prefix));
            EXPECT_EQ(capped, prefix); // styles too
        }
    }
    // Even when capped at one line, the reference defined at the end resolves, so the link shows
    // only its text.
    EXPECT_THAT(plain(render_markdown(documents[5], 12, arena, Text(), 1)), ElementsAre("shown first"));
    // A code block far longer than the cap gives only its first rows.
    const Text code = render_markdown("```\n" + repeat("row\n", 100000) + "```\n", 12, arena, Text(), 3);
    EXPECT_THAT(plain(code), ElementsAre("┌ code ────┐", "│ row      │", "│ row      │"));
}

TEST(Markdown, RawHtmlRunsOnIntoTheNextText)
{
    // The comment span keeps its line feed, and the following text continues on the same Line
    // instead of starting a new one.
    const Text lines = render_markdown("<!-- note -->\nText here\n", 40);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].spans,
              (std::vector<Span>{Span("<!-- note -->\n", Style(Color::dark_gray)), Span("Text here")}));
}

TEST(Markdown, StatusFrontmatterIsARuleAndASetextHeading)
{
    // The opening "---" becomes a dim rule. The closing "---" under text turns the three lines
    // into a setext heading, so they take the level-2 heading style, followed by a blank line.
    const Text lines = render_markdown(
        "---\nstatus: open\nsummary: Add exports\nupdated: 2024-05-01\n---\n\n# Billing\n", 40);
    EXPECT_THAT(plain(lines), ElementsAre(repeat("─", 24), "status: open", "summary: Add exports",
                                          "updated: 2024-05-01", "", "Billing"));
    EXPECT_EQ(lines[0].spans[0].style, Style(Color::dark_gray));
    for (int i = 1; i <= 3; ++i) {
        // Indexes 1 to 3 are the three front-matter lines inside that heading.
        EXPECT_EQ(lines[i].style, Style(Color::cyan, std::nullopt, Modifier::bold)) << i;
    }
}

} // namespace
} // namespace vrw::tui
