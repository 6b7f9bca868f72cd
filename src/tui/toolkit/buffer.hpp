#pragma once

// A grid of terminal cells that widgets draw into and the terminal compares between frames.

#include "tui/toolkit/style.hpp"
#include "tui/toolkit/text.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::tui {

// A rectangle of cells; x grows to the right, y downwards. Widths and heights are never negative.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int left() const { return x; }
    int top() const { return y; }
    int right() const { return x + width; }   // one past the last column
    int bottom() const { return y + height; } // one past the last row
    bool empty() const { return width <= 0 || height <= 0; }
    // The part of this rectangle that lies inside `other` (empty when they do not meet).
    Rect intersection(const Rect &other) const;

    bool operator==(const Rect &) const = default;
};

// One terminal cell. `symbol` holds one character and its combining marks; it is empty in the second cell of
// a wide character, which the character in the cell before covers.
struct Cell {
    std::string symbol = " ";
    Color fg = Color::reset;
    Color bg = Color::reset;
    Modifier modifier = Modifier::none;

    // Patches `style` over the cell's colours and modifiers.
    void apply(const Style &style);
    // True for the second cell of a wide character.
    bool is_continuation() const { return symbol.empty(); }

    bool operator==(const Cell &) const = default;
};

// The cells of an area, each blank (a space in default colours) until drawn. A wide character always owns the
// cell after it; drawing over either half of one blanks the other half, so the grid never holds half a
// character.
class Buffer {
  public:
    Buffer() = default;
    explicit Buffer(Rect area);

    const Rect &area() const { return m_area; }
    // The cell at absolute position (x, y), which must lie inside `area()`.
    const Cell &cell(int x, int y) const { return m_cells[index(x, y)]; }

    // Every cell blank again.
    void reset();
    // A new area, every cell blank.
    void resize(Rect area);
    // Blanks the cells of `area` (clipped to the buffer).
    void clear(Rect area);
    // Patches `style` over every cell of `area` (clipped to the buffer).
    void set_style(Rect area, const Style &style);

    // Draws `glyphs` from (x, y) rightwards, each glyph's style patched over its cell. Drawing stops before
    // the first glyph that would pass `max_width` columns or the buffer's right edge; nothing is drawn on a
    // row outside the buffer. Returns the column after the last glyph drawn.
    int set_glyphs(int x, int y, std::span<const Glyph> glyphs, int max_width);
    // `set_glyphs` over the glyphs of `text` (see `append_glyphs`) in `style`.
    int set_string(int x, int y, std::string_view text, const Style &style, int max_width);
    // `set_glyphs` over the glyphs of `line` (see `line_glyphs`).
    int set_line(int x, int y, const Line &line, int max_width);

  private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y - m_area.y) * static_cast<std::size_t>(m_area.width) +
               static_cast<std::size_t>(x - m_area.x);
    }
    Cell &at(int x, int y) { return m_cells[index(x, y)]; }
    // Blanks whatever part of a wide character lies outside [x, x + width) but shares a cell with it.
    void break_wide_characters(int x, int y, int width);

    Rect m_area;
    std::vector<Cell> m_cells;
};

} // namespace vrw::tui
