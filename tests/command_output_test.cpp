#include "command_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrw {
namespace {

// Lines are given back exactly as pushed, wherever the pieces of the text break, and the pieces joined are
// the lines each followed by "\n".
TEST(CommandOutput, GivesBackEachLineAndWritesTheLinesInPieces)
{
    std::vector<std::string> lines = {"", "first", "a\nline with a line end inside", std::string(70000, 'x'),
                                      ""};
    for (int i = 0; i < 3000; ++i) {
        lines.push_back("item " + std::to_string(i) + ": open | 2024-01-01 | a summary of some length");
    }
    lines.push_back(std::string(65535, 'y')); // exactly a piece with its "\n"
    lines.push_back("last");

    CommandOutput output;
    std::string expected_text;
    for (const std::string &line : lines) {
        output.push_back(line);
        expected_text += line + "\n";
    }
    ASSERT_EQ(output.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(output[i], lines[i]) << "line " << i;
    }
    EXPECT_EQ(output.back(), "last");
    std::string text;
    for (const std::string &piece : output.pieces()) {
        text += piece;
    }
    EXPECT_EQ(text, expected_text);
    EXPECT_GT(output.pieces().size(), 3U);

    const CommandOutput empty;
    EXPECT_TRUE(empty.pieces().empty());
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ((CommandOutput{"a", ""}), (CommandOutput{"a", ""}));
    EXPECT_NE((CommandOutput{"a", ""}), (CommandOutput{"a"}));
}

} // namespace
} // namespace vrw
