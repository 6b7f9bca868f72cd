#pragma once

// A rectangle framed by borders on chosen sides, with a title on its top border.

#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/toolkit/text.hpp"

#include <cstdint>

namespace vrw::tui {

// The sides of a block that have a border, combined with `|`.
enum class Borders : std::uint8_t {
    none = 0,
    top = 1 << 0,
    right = 1 << 1,
    bottom = 1 << 2,
    left = 1 << 3,
    all = top | right | bottom | left,
};

constexpr Borders operator|(Borders a, Borders b)
{
    return static_cast<Borders>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has_border(Borders set, Borders side)
{
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(side)) != 0;
}

// Drawn with the plain line set: "─" and "│" along the sides, "┌", "┐", "└", "┘" where two bordered sides
// meet. The title sits on the top row, starting after the left border, cut off before the right one; its
// cells keep the default style with `title_style` over it (the border style does not reach them). Draw the
// content into `inner(area)` after the block.
struct Block {
    Borders borders = Borders::none;
    Line title;
    Style border_style;
    Style title_style;

    // `area` less one row or column for each bordered side.
    Rect inner(Rect area) const;
    // Draws the borders and the title into `area` of `buffer` (clipped to the buffer).
    void render(Rect area, Buffer &buffer) const;
};

} // namespace vrw::tui
