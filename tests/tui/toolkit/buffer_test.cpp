#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/buffer_rows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::tui {
namespace {

using ::testing::ElementsAre;

TEST(Buffer, StringsAreClippedToWidthAndBuffer)
{
    Buffer buffer(Rect{0, 0, 6, 2});
    EXPECT_EQ(buffer.set_string(1, 0, "abcdef", {}, 3), 4);
    EXPECT_EQ(buffer.set_string(3, 1, "abcdef", {}, 10), 6);
    EXPECT_EQ(buffer.set_string(0, 2, "below", {}, 10), 0);
    EXPECT_THAT(test::rows(buffer), ElementsAre(" abc  ", "   abc"));
}

TEST(Buffer, WideCharactersTakeTwoCellsAndMarksNone)
{
    Buffer buffer(Rect{0, 0, 5, 3});
    // 中 is wide; e + U+0301 is one cell; a wide character that would pass the edge is not drawn.
    EXPECT_EQ(buffer.set_string(0, 0, "中e\xCC\x81x中", {}, 5), 4);
    EXPECT_EQ(buffer.cell(0, 0).symbol, "中");
    EXPECT_TRUE(buffer.cell(1, 0).is_continuation());
    EXPECT_EQ(buffer.cell(2, 0).symbol, "e\xCC\x81");
    EXPECT_EQ(buffer.cell(4, 0).symbol, " ");
    // A leading combining mark has nothing to join and is dropped.
    EXPECT_EQ(buffer.set_string(0, 1,
                                "\xCC\x81"
                                "ab",
                                {}, 5),
              2);
    EXPECT_THAT(test::rows(buffer), ElementsAre("中e\xCC\x81x ", "ab   ", "     "));
}

TEST(Buffer, DrawingOverHalfAWideCharacterBlanksTheOtherHalf)
{
    Buffer buffer(Rect{0, 0, 6, 1});
    buffer.set_string(0, 0, "中文中", {}, 6);
    buffer.set_string(1, 0, "x", {}, 1); // second half of 中
    buffer.set_string(2, 0, "y", {}, 1); // first half of 文
    EXPECT_THAT(test::rows(buffer), ElementsAre(" xy 中"));
    EXPECT_FALSE(buffer.cell(3, 0).is_continuation());
    buffer.set_string(3, 0, "字", {}, 2); // a wide character over the first half of the last one
    EXPECT_THAT(test::rows(buffer), ElementsAre(" xy字 "));
}

TEST(Buffer, ControlCharactersAreNeverDrawn)
{
    struct Case {
        const char *text;
        const char *drawn;
    };
    const Case cases[] = {
        {"a\x1b[31mb", "a\xEF\xBF\xBD[31mb"}, // ESC
        {"\x07\x08\r", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"x\x7fy", "x\xEF\xBF\xBDy"}, // DEL
        {"\xC2\x9B"
         "2J",
         "\xEF\xBF\xBD"
         "2J"}, // C1 CSI as UTF-8
        {"\x9b"
         "2J",
         "\xEF\xBF\xBD"
         "2J"},               // a raw C1 byte is ill-formed UTF-8
        {"a\tb\nc", "a b c"}, // tab and line feed are white space
    };
    for (const Case &c : cases) {
        Buffer buffer(Rect{0, 0, 8, 1});
        buffer.set_string(0, 0, c.text, {}, 8);
        std::string row = test::rows(buffer)[0];
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, c.drawn) << c.text;
        EXPECT_EQ(display_width(c.text), display_width(c.drawn)) << c.text;
    }
}

TEST(Buffer, StylesArePatchedOverCells)
{
    Buffer buffer(Rect{0, 0, 3, 1});
    buffer.set_style(Rect{0, 0, 2, 1}, Style{Color::cyan, Color::black, Modifier::bold});
    buffer.set_string(1, 0, "ab", Style{Color::yellow, std::nullopt, Modifier::dim}, 2);
    EXPECT_EQ(buffer.cell(0, 0), (Cell{" ", Color::cyan, Color::black, Modifier::bold}));
    EXPECT_EQ(buffer.cell(1, 0), (Cell{"a", Color::yellow, Color::black, Modifier::bold | Modifier::dim}));
    EXPECT_EQ(buffer.cell(2, 0), (Cell{"b", Color::yellow, Color::reset, Modifier::dim}));
}

} // namespace
} // namespace vrw::tui
