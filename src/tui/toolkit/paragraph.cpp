/*
 * Wraps lines of styled glyphs into rows and draws them with scrolling. `wrap_line` splits a line
 * into alternating runs of breaking white space and words and places each run through a
 * `RowBuilder`, which tracks the columns used on the current row and collects the finished rows.
 * `render_paragraph` converts each `Line` to glyphs, wraps it when asked, skips the first `scroll`
 * rows and draws the rest until the bottom of the area.
 */
#include "tui/toolkit/paragraph.hpp"

#include "platform/unicode.hpp"

#include <algorithm>
#include <iterator>

namespace vrw::tui {

namespace {

bool is_breaking_space(const Glyph &glyph)
{
    std::size_t pos = 0;
    const char32_t cp = unicode::next_code_point(glyph.symbol, pos);
    // Only the glyph's first code point is checked; the three no-break spaces are excluded, so
    // they stay inside words.
    return cp != 0x00A0 && cp != 0x2007 && cp != 0x202F && unicode::is_white_space(cp);
}

class RowBuilder {
  public:
    explicit RowBuilder(int width) : m_width(width) {}

    int room() const { return m_width - m_row_width; }

    // No room check here: callers test the fit against `room()` first.
    void append(std::span<const Glyph> glyphs)
    {
        for (const Glyph &glyph : glyphs) {
            m_row.push_back(glyph);
            m_row_width += glyph.width;
        }
    }
    // Appends glyph by glyph, starting a new row whenever the current one is full.
    void append_breaking(std::span<const Glyph> glyphs)
    {
        for (const Glyph &glyph : glyphs) {
            // A glyph wider than the whole row can never fit, so it is dropped rather than ending
            // a row for nothing.
            if (glyph.width > m_width) {
                continue;
            }
            // A width-2 glyph with one column left starts a new row, leaving that column blank.
            if (glyph.width > room()) {
                end_row();
            }
            m_row.push_back(glyph);
            m_row_width += glyph.width;
        }
    }
    void end_row()
    {
        // Empty rows are pushed too.
        m_rows.push_back(std::move(m_row));
        m_row.clear();
        m_row_width = 0;
    }
    std::vector<std::vector<Glyph>> finish()
    {
        // The current row is always pushed, so the result has at least one row, possibly an empty
        // one.
        end_row();
        return std::move(m_rows);
    }

  private:
    int m_width;
    int m_row_width = 0;
    std::vector<Glyph> m_row;
    std::vector<std::vector<Glyph>> m_rows;
};

int width_of(std::span<const Glyph> glyphs)
{
    int total = 0;
    for (const Glyph &glyph : glyphs) {
        total += glyph.width;
    }
    return total;
}

} // namespace

std::vector<std::vector<Glyph>> wrap_line(std::vector<Glyph> glyphs, int width)
{
    if (width <= 0) {
        // With no room there is one empty row.
        return {{}};
    }
    // A line that fits is returned unchanged, trailing white space included.
    if (width_of(glyphs) <= width) {
        return {std::move(glyphs)};
    }
    RowBuilder rows(width);
    bool row_has_word = false;
    std::span<const Glyph> pending_space;
    const std::span<const Glyph> all(glyphs);
    for (std::size_t start = 0; start < all.size();) {
        const bool space = is_breaking_space(all[start]);
        std::size_t end = start + 1;
        // The token grows while the glyphs stay on the same side of the space/word split.
        while (end < all.size() && is_breaking_space(all[end]) == space) {
            ++end;
        }
        const std::span<const Glyph> token = all.subspan(start, end - start);
        start = end;

        if (space) {
            // White space after a word is held back and placed only if the next word follows it on
            // the same row.
            if (row_has_word) {
                pending_space = token;
            } else {
                rows.append_breaking(token); // indentation
            }
            continue;
        }
        const int word_width = width_of(token);
        const int space_width = row_has_word ? width_of(pending_space) : 0;
        // Fits on the current row with its space: at width 10, with "hello" on the row (room 5), a
        // space of 1 and "you" of 3 need 4, which is at most 5.
        if (space_width + word_width <= rows.room()) {
            rows.append(row_has_word ? pending_space : std::span<const Glyph>());
            rows.append(token);
        } else if (word_width <= width) {
            rows.end_row();
            rows.append(token);
        } else {
            // Too wide for any row, so it is cut glyph by glyph, with the held space kept in front
            // when a word came before.
            if (row_has_word) {
                rows.append_breaking(pending_space);
            }
            rows.append_breaking(token);
        }
        pending_space = {};
        row_has_word = true;
    }
    // Trailing white space is kept only if all of it fits on the last row.
    if (width_of(pending_space) <= rows.room()) {
        rows.append(pending_space);
    }
    return rows.finish();
}

void Paragraph::render(Rect area, Buffer &buffer) const
{
    render_paragraph(lines, wrap, scroll, area, buffer);
}

void render_paragraph(std::span<const Line> lines, Wrap wrap, int scroll, Rect area, Buffer &buffer)
{
    if (area.empty()) {
        return;
    }
    // A negative scroll counts as none.
    int skip = std::max(scroll, 0);
    int y = area.top();
    for (const Line &line : lines) {
        if (y >= area.bottom()) {
            break;
        }
        std::vector<Glyph> glyphs = line_glyphs(line);
        if (wrap == Wrap::none) {
            // Unwrapped, each line is one row, so the scroll skips whole lines.
            if (skip > 0) {
                --skip;
                continue;
            }
            buffer.set_glyphs(area.x, y++, glyphs, area.width);
            continue;
        }
        // The scroll also counts rows within a wrapped line, so drawing can begin partway through
        // one.
        for (const auto &row : wrap_line(std::move(glyphs), area.width)) {
            if (skip > 0) {
                --skip;
                continue;
            }
            if (y >= area.bottom()) {
                break;
            }
            buffer.set_glyphs(area.x, y++, row, area.width);
        }
    }
}

} // namespace vrw::tui
