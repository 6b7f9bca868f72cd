/*
 * Frames a rectangle for widgets. `inner` shrinks the area by one cell per bordered side for the
 * content. `render` draws the full side lines first, then overwrites the corners, then writes the
 * title, so each later write replaces what was drawn there. All drawing goes through `Buffer`,
 * which clips to its own area.
 */
#include "tui/toolkit/block.hpp"

#include <algorithm>

namespace vrw::tui {

Rect Block::inner(Rect area) const
{
    Rect inner = area;
    if (has_border(borders, Borders::left)) {
        inner.x += 1;
        inner.width -= 1;
    }
    if (has_border(borders, Borders::top)) {
        inner.y += 1;
        inner.height -= 1;
    }
    if (has_border(borders, Borders::right)) {
        inner.width -= 1;
    }
    if (has_border(borders, Borders::bottom)) {
        inner.height -= 1;
    }
    // The clamp prevents negative sizes: a one-column area with left and right borders would
    // otherwise get width 1 - 1 - 1 = -1.
    inner.width = std::max(inner.width, 0);
    inner.height = std::max(inner.height, 0);
    return inner;
}

void Block::render(Rect area, Buffer &buffer) const
{
    if (area.empty()) {
        return;
    }
    const bool top = has_border(borders, Borders::top);
    const bool bottom = has_border(borders, Borders::bottom);
    const bool left = has_border(borders, Borders::left);
    const bool right = has_border(borders, Borders::right);
    const auto put = [&](int x, int y, const char *symbol) {
        buffer.set_string(x, y, symbol, border_style, 1);
    };

    // Horizontal lines span the full width, including the corner columns that the corner pass
    // overwrites below.
    for (int x = area.left(); x < area.right(); ++x) {
        if (top) {
            put(x, area.top(), "─");
        }
        if (bottom) {
            put(x, area.bottom() - 1, "─");
        }
    }
    for (int y = area.top(); y < area.bottom(); ++y) {
        if (left) {
            put(area.left(), y, "│");
        }
        if (right) {
            put(area.right() - 1, y, "│");
        }
    }
    if (top && left) {
        put(area.left(), area.top(), "┌");
    }
    if (top && right) {
        put(area.right() - 1, area.top(), "┐");
    }
    if (bottom && left) {
        put(area.left(), area.bottom() - 1, "└");
    }
    if (bottom && right) {
        put(area.right() - 1, area.bottom() - 1, "┘");
    }

    // Example: for an area at x 0 with width 20 and both side borders, the title starts at 1 with
    // room 20 - 1 - 1 = 18.
    const int title_x = area.left() + (left ? 1 : 0);
    const int title_room = area.right() - (right ? 1 : 0) - title_x;
    std::vector<Glyph> glyphs = line_glyphs(title);
    if (glyphs.empty() || title_room <= 0) {
        return;
    }
    for (Glyph &glyph : glyphs) {
        glyph.style = title_style.patch(glyph.style);
    }
    // Only whole glyphs that fit are counted, matching where `set_glyphs` stops, so the clear
    // below covers exactly the title's cells.
    int title_width = 0;
    for (const Glyph &glyph : glyphs) {
        if (title_width + glyph.width > title_room) {
            break;
        }
        title_width += glyph.width;
    }
    // Clearing removes the border character and `border_style` first, because `set_glyphs` patches
    // styles over existing cells and would otherwise inherit the border colours.
    buffer.clear(Rect{title_x, area.top(), title_width, 1});
    buffer.set_glyphs(title_x, area.top(), glyphs, title_room);
}

} // namespace vrw::tui
