#pragma once

// Splitting a rectangle into consecutive parts by constraints.

#include "tui/toolkit/buffer.hpp"

#include <span>
#include <vector>

namespace vrw::tui {

enum class Direction {
    vertical,   // parts stacked top to bottom
    horizontal, // parts side by side, left to right
};

// The size wanted for one part along the split direction.
struct Constraint {
    enum class Kind {
        length, // exactly `value` cells
        min,    // at least `value` cells, and whatever is left over
    };
    Kind kind = Kind::length;
    int value = 0;

    static constexpr Constraint length(int cells) { return {Kind::length, cells}; }
    static constexpr Constraint min(int cells) { return {Kind::min, cells}; }
};

// Splits `area` along `direction` into one part per constraint, in order, without gaps; each part spans the
// whole of `area` across the direction.
//
// Sizes are handed out in two rounds. First every exact length, in order, gets its value, or whatever room is
// left when that is less. Then the minimums, in order, get their values out of what remains, or whatever is
// left. Room still left after that is shared evenly among the minimums, the earlier ones taking one cell more
// when it does not divide; without a minimum it stays unused after the last part. So when the area is too
// small the exact lengths keep their size and the minimums shrink first.
std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints);

} // namespace vrw::tui
