/*
 * Stores cells row by row in `m_cells`, indexed relative to `m_area`'s origin. `clear` and
 * `set_glyphs` call `break_wide_characters` before overwriting, so a wide character cut at the
 * edge of a write loses its other half too. `set_string` and `set_line` only build glyphs and pass
 * them to `set_glyphs`.
 */
#include "tui/toolkit/buffer.hpp"

#include "platform/unicode.hpp"

#include <algorithm>

namespace vrw::tui {

Rect Rect::intersection(const Rect &other) const
{
    const int x0 = std::max(x, other.x);
    const int y0 = std::max(y, other.y);
    const int x1 = std::min(right(), other.right());
    const int y1 = std::min(bottom(), other.bottom());
    // When the rectangles do not meet, the result has zero size, so loops over it run no times.
    if (x1 <= x0 || y1 <= y0) {
        return Rect{x0, y0, 0, 0};
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void Cell::apply(const Style &style)
{
    if (style.fg) {
        fg = *style.fg;
    }
    if (style.bg) {
        bg = *style.bg;
    }
    // Modifiers only accumulate here; applying a style never removes one.
    modifier = modifier | style.add_modifier;
}

Buffer::Buffer(Rect area)
{
    resize(area);
}

void Buffer::reset()
{
    // Unlike `resize`, this keeps the area and its allocation.
    std::fill(m_cells.begin(), m_cells.end(), Cell{});
}

void Buffer::resize(Rect area)
{
    // Clamping first stops a negative size from converting to a huge `size_t` in the allocation.
    area.width = std::max(area.width, 0);
    area.height = std::max(area.height, 0);
    m_area = area;
    m_cells.assign(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height), Cell{});
}

void Buffer::clear(Rect area)
{
    const Rect clipped = area.intersection(m_area);
    for (int y = clipped.top(); y < clipped.bottom(); ++y) {
        break_wide_characters(clipped.x, y, clipped.width);
        for (int x = clipped.left(); x < clipped.right(); ++x) {
            at(x, y) = Cell{};
        }
    }
}

void Buffer::set_style(Rect area, const Style &style)
{
    const Rect clipped = area.intersection(m_area);
    for (int y = clipped.top(); y < clipped.bottom(); ++y) {
        for (int x = clipped.left(); x < clipped.right(); ++x) {
            at(x, y).apply(style);
        }
    }
}

void Buffer::break_wide_characters(int x, int y, int width)
{
    // Example: a wide character sits in columns 4–5 and a write starts at 5, so cell 4 is blanked.
    // A continuation in the buffer's first column has no cell to its left.
    if (x > m_area.x && at(x, y).is_continuation()) {
        at(x - 1, y).symbol = " ";
    }
    const int last = x + width - 1;
    // Example: a width-1 write at column 4 over a wide character in 4–5 leaves cell 5 as a
    // continuation, so it becomes a space.
    if (last + 1 < m_area.right() && at(last + 1, y).is_continuation()) {
        at(last + 1, y).symbol = " ";
    }
}

int Buffer::set_glyphs(int x, int y, std::span<const Glyph> glyphs, int max_width)
{
    // A start left of the buffer draws nothing rather than skipping the leading glyphs.
    if (y < m_area.top() || y >= m_area.bottom() || x < m_area.left()) {
        return x;
    }
    // Example: right edge 80, x 75, max_width 10 gives limit 80, so a width-2 glyph at 79 (79 + 2
    // = 81 > 80) stops the drawing.
    const int limit = std::min(m_area.right(), x + std::max(max_width, 0));
    for (const Glyph &glyph : glyphs) {
        if (x + glyph.width > limit) {
            break;
        }
        break_wide_characters(x, y, glyph.width);
        Cell &first = at(x, y);
        first.symbol = glyph.symbol;
        first.apply(glyph.style);
        for (int i = 1; i < glyph.width; ++i) {
            Cell &rest = at(x + i, y);
            // Continuation cells get an empty symbol but still take the glyph's style.
            rest.symbol.clear();
            rest.apply(glyph.style);
        }
        x += glyph.width;
    }
    return x;
}

int Buffer::set_string(int x, int y, std::string_view text, const Style &style, int max_width)
{
    std::vector<Glyph> glyphs;
    append_glyphs(glyphs, text, style);
    return set_glyphs(x, y, glyphs, max_width);
}

int Buffer::set_line(int x, int y, const Line &line, int max_width)
{
    return set_glyphs(x, y, line_glyphs(line), max_width);
}

} // namespace vrw::tui
