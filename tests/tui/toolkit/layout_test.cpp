/*
 * Tests split, which divides a Rect along one direction by a list of constraints. Exact lengths
 * are granted first, in order, until space runs out, and minimum constraints share what is left.
 * The widths helper also checks that horizontal parts sit side by side from the area's left edge
 * with its y and height.
 */
#include "tui/toolkit/layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vrw::tui {
namespace {

std::vector<int> widths(int total, std::vector<Constraint> constraints)
{
    std::vector<int> out;
    int x = 3;
    for (const Rect &part : split(Rect{3, 1, total, 5}, Direction::horizontal, constraints)) {
        EXPECT_EQ(part.x, x);
        EXPECT_EQ(part.y, 1);
        EXPECT_EQ(part.height, 5);
        x += part.width;
        out.push_back(part.width);
    }
    return out;
}

TEST(Layout, ExactLengthsFirstMinimumsTakeTheRest)
{
    const auto length = Constraint::length;
    const auto min = Constraint::min;
    struct Case {
        int total;
        std::vector<Constraint> constraints;
        std::vector<int> widths;
    };
    // With 50 columns, the first length takes 18, only 32 remain for the second, and the minimum
    // gets 0. With 10 columns and two minimums around length 3, the 7 left over split 4 and 3, the
    // first minimum taking the odd column.
    const Case cases[] = {
        {120, {length(18), length(40), min(40)}, {18, 40, 62}},
        {98, {length(18), length(40), min(40)}, {18, 40, 40}},
        {80, {length(18), length(40), min(40)}, {18, 40, 22}},
        {50, {length(18), length(40), min(40)}, {18, 32, 0}},
        {0, {length(18), min(1)}, {0, 0}},
        {10, {min(2), length(3), min(1)}, {4, 3, 3}},
        {10, {length(3), length(4)}, {3, 4}},
        {10, {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(widths(c.total, c.constraints), c.widths) << c.total;
    }
}

TEST(Layout, VerticalSplitStacksRows)
{
    const Constraint constraints[] = {Constraint::min(1), Constraint::length(2)};
    const std::vector<Rect> parts = split(Rect{0, 0, 80, 24}, Direction::vertical, constraints);
    EXPECT_EQ(parts, (std::vector<Rect>{{0, 0, 80, 22}, {0, 22, 80, 2}}));
    // With one row, the length(2) part is cut to 1 and the minimum gets a zero-height part at the
    // top.
    const std::vector<Rect> tiny = split(Rect{0, 0, 80, 1}, Direction::vertical, constraints);
    EXPECT_EQ(tiny, (std::vector<Rect>{{0, 0, 80, 0}, {0, 0, 80, 1}}));
}

} // namespace
} // namespace vrw::tui
