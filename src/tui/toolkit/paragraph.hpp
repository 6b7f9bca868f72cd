#pragma once

// Lines of styled text drawn into a rectangle, optionally wrapped and scrolled.

#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/text.hpp"

#include <span>
#include <vector>

namespace vrw::tui {

enum class Wrap {
    none, // one row per line, cut off at the right edge
    word, // long lines wrapped at word boundaries (see `wrap_line`)
};

// Draws `lines` top to bottom into the area, skipping the first `scroll` rows (counted after wrapping). Rows
// past the end of the text stay as they are.
struct Paragraph {
    Text lines;
    Wrap wrap = Wrap::none;
    int scroll = 0;

    void render(Rect area, Buffer &buffer) const;
};

// What `Paragraph::render` does, for lines that the caller keeps (the Preview draws its kept lines without
// copying them).
void render_paragraph(std::span<const Line> lines, Wrap wrap, int scroll, Rect area, Buffer &buffer);

// Cuts the glyphs of one line into rows of at most `width` columns; always at least one row.
//
// Words (runs of glyphs other than breaking white space) are kept whole when they fit on a row: a word that
// does not fit after what the row holds starts a new row, and the white space before it is dropped at that
// break. White space at the start of the line is kept, so indentation survives wrapping. A word longer than a
// whole row is cut where the row is full. A glyph wider than `width` is left out. No-break spaces (U+00A0,
// U+2007, U+202F) are part of words.
std::vector<std::vector<Glyph>> wrap_line(std::vector<Glyph> glyphs, int width);

} // namespace vrw::tui
