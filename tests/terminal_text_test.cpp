#include "terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vrw {
namespace {

using namespace std::string_literals;

TEST(TerminalText, ControlCharactersBecomeQuestionMarksAndAllElseStays)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain, caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
         "plain, caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
        {"\x1b]0;title\x07\x1b[2K\rx", "?]0;title??[2K?x"},
        {"a\0b\x1f\x7f"s, "a?b??"},
        {"tab\tstays", "tab\tstays"},
        // C1 controls in UTF-8, and the neighbours that are not: NBSP, a lone C2, C2 before DEL.
        {"\xc2\x80\xc2\x85\xc2\x9b"
         "31m\xc2\x9f",
         "???31m?"},
        {"\xc2\xa0 \xc2\x7f \xc2", "\xc2\xa0 \xc2? \xc2"},
        // Invalid UTF-8, raw C1 bytes among it, is left to the terminal, which shows it and does not act on
        // it.
        {"\x9b"
         "31m \xff\xfe \xe0\x82\x85",
         "\x9b"
         "31m \xff\xfe \xe0\x82\x85"},
        // A C1 pair after a broken lead byte is still a C1 control to the terminal.
        {"\xe0\xc2\x85", "\xe0?"},
    };
    for (const auto &[text, shown] : cases) {
        EXPECT_EQ(terminal_safe(text, LineFeeds::replace), shown) << text;
    }
    EXPECT_EQ(terminal_safe("Usage:\n  a\x1b\n", LineFeeds::keep), "Usage:\n  a?\n");
    EXPECT_EQ(terminal_safe("Usage:\n  a\x1b\n", LineFeeds::replace), "Usage:?  a??");
    std::string out = "kept ";
    append_terminal_safe(out, "\x1b", LineFeeds::keep);
    EXPECT_EQ(out, "kept ?");
}

} // namespace
} // namespace vrw
