#include "tui/markdown.hpp"
#include "tui/markdown_arena.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vrw::tui {
namespace {

constexpr std::size_t k_bound = std::size_t{2} << 20;

TEST(MarkdownArena, KeepsBlocksUpToItsBoundAndGivesBackTheRest)
{
    MarkdownArena arena(k_bound);
    {
        const MarkdownArena::Use use(arena);
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(arena.allocate(std::size_t{600} << 10, false), nullptr);
        }
        EXPECT_GE(arena.held_bytes(), std::size_t{3600} << 10);
    }
    const std::size_t kept = arena.held_bytes();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, k_bound);

    // A parse that fits in the kept blocks takes them again and nothing more.
    {
        const MarkdownArena::Use use(arena);
        ASSERT_NE(arena.allocate(100, true), nullptr);
        EXPECT_EQ(arena.held_bytes(), kept);
    }
    EXPECT_EQ(arena.held_bytes(), kept);

    // One allocation larger than the bound is given back whole.
    {
        const MarkdownArena::Use use(arena);
        ASSERT_NE(arena.allocate(k_bound + 1, true), nullptr);
        EXPECT_GT(arena.held_bytes(), k_bound);
    }
    EXPECT_EQ(arena.held_bytes(), kept);
}

TEST(MarkdownArena, ADocumentParsedPastTheBoundRendersAsWithAFreshArena)
{
    std::string document;
    for (int i = 0; document.size() < (std::size_t{300} << 10); ++i) {
        document += "## Part " + std::to_string(i) + "\n\nSome *text* with `code`.\n\n```c\nint x;\n```\n\n";
    }
    MarkdownArena arena(k_bound);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The lines outlive the parse's memory, part of which is unmapped when the parse ends.
        EXPECT_EQ(render_markdown(document, 30, arena, Text()), render_markdown(document, 30));
        EXPECT_LE(arena.held_bytes(), k_bound);
    }
}

} // namespace
} // namespace vrw::tui
