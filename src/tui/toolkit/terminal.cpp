/*
 * Renders frames for the full-screen terminal and supplies writes and the window size from a file
 * descriptor through `FdBackend`. `Terminal::draw` measures the screen through the backend, lets
 * the caller fill the current buffer, and hands both buffers to `ChangeWriter`. `ChangeWriter`
 * appends cursor moves, SGR attribute codes and symbols for the changed cells to one string, which
 * is written in a single backend call. After a successful write the two buffers swap, so the frame
 * just shown becomes the baseline for the next diff. A failed write instead sets the redraw flag,
 * so the next frame starts from a cleared screen.
 */
#include "tui/toolkit/terminal.hpp"

#include "platform/fd.hpp"
#include "platform/unicode.hpp"
#include "tui/toolkit/control.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace vrw::tui {

namespace {

// Columns the tracked cursor moves after drawing `cell`. A continuation cell adds nothing, since
// its first half already moved past it. Any other cell takes the width of its first code point,
// raised to at least 1 so the position always moves forward.
int cell_width(const Cell &cell)
{
    if (cell.is_continuation()) {
        return 0;
    }
    std::size_t pos = 0;
    return std::max(unicode::char_width(unicode::next_code_point(cell.symbol, pos)), 1);
}

// Maps a colour to its SGR code. Indices 0–7 are added to `base` (yellow foreground: 30 + 3 = 33),
// and 8–15 to `bright_base` minus 8 (light blue: 90 + 12 − 8 = 94). `reset` maps to
// `default_code`.
int color_code(Color color, int base, int bright_base, int default_code)
{
    const int index = static_cast<int>(color);
    // This check must come before the index arithmetic, because reset's value 255 would otherwise
    // give bright_base + 247.
    if (color == Color::reset) {
        return default_code;
    }
    return index < 8 ? base + index : bright_base + index - 8;
}

// Turns the cells of `next` that differ from `previous` into output bytes.
class ChangeWriter {
  public:
    explicit ChangeWriter(std::string &out) : m_out(out) {}

    // Walks every cell of `next` row by row, left to right, indexing `previous` with the same
    // coordinates; `draw` resizes both buffers together, so their areas match.
    void write_changes(const Buffer &previous, const Buffer &next)
    {
        const Rect area = next.area();
        for (int y = area.top(); y < area.bottom(); ++y) {
            for (int x = area.left(); x < area.right(); ++x) {
                const Cell &cell = next.cell(x, y);
                // The second half of a wide character is drawn with its first half, which differs too.
                if (!cell.is_continuation() && cell != previous.cell(x, y)) {
                    put(x, y, cell);
                }
            }
        }
        // Ends the frame with the attributes back at the defaults, so later output is not
        // coloured. The reset is skipped when the pen already holds the defaults, so an unchanged
        // frame adds no bytes.
        if (m_pen != Cell{}) {
            m_out += "\x1b[0m";
        }
    }

  private:
    void put(int x, int y, const Cell &cell)
    {
        // A cursor move (1-based row;column) is written only when the cell is not where the last
        // `put` left the cursor. For example, after a wide glyph at x = 4, m_x is 6: a change at x
        // = 6 needs no move, but one at x = 5 does.
        if (m_x != x || m_y != y) {
            m_out += "\x1b[" + std::to_string(y + 1) + ';' + std::to_string(x + 1) + 'H';
        }
        set_pen(cell);
        m_out += cell.symbol;
        m_x = x + cell_width(cell);
        m_y = y;
    }

    void set_pen(const Cell &cell)
    {
        std::string codes;
        const auto add = [&codes](int code) {
            codes += codes.empty() ? "" : ";";
            codes += std::to_string(code);
        };
        if ((m_pen.modifier & ~cell.modifier) != Modifier::none) {
            // Bold and dim share one "off" code, so dropping any modifier starts again from the defaults.
            add(0);
            m_pen = Cell{};
        }
        // After a possible reset, only the modifiers the pen lacks are switched on. For example,
        // with a bold pen and a bold|italic cell, nothing was dropped, so there is no reset and
        // only code 3 is added.
        const Modifier added = cell.modifier & ~m_pen.modifier;
        const std::pair<Modifier, int> modifiers[] = {
            {Modifier::bold, 1}, {Modifier::dim, 2}, {Modifier::italic, 3}, {Modifier::underlined, 4}};
        for (const auto &[modifier, code] : modifiers) {
            if (contains(added, modifier)) {
                add(code);
            }
        }
        // Colours are compared with the pen after any reset, so a reset makes a colour that
        // differs from a fresh Cell be written again.
        if (cell.fg != m_pen.fg) {
            add(color_code(cell.fg, 30, 90, 39));
        }
        if (cell.bg != m_pen.bg) {
            add(color_code(cell.bg, 40, 100, 49));
        }
        // All changes go out as one SGR sequence joined by ';', such as "\x1b[1;33m"; nothing is
        // written when the pen already matches the cell.
        if (!codes.empty()) {
            m_out += "\x1b[" + codes + 'm';
        }
        m_pen.fg = cell.fg;
        m_pen.bg = cell.bg;
        m_pen.modifier = cell.modifier;
    }

    std::string &m_out;
    Cell m_pen; // colours and modifiers in force; the symbol is unused
    // Column where the cursor is taken to be after the last `put`; the starting value -1 forces a
    // move before the first cell.
    int m_x = -1;
    int m_y = -1;
};

} // namespace

Status FdBackend::write(std::string_view bytes)
{
    return write_all(m_fd, bytes);
}

Result<Size> FdBackend::size()
{
    winsize window{};
    if (ioctl(m_fd, TIOCGWINSZ, &window) != 0) {
        return fail(Error::from_errno(errno));
    }
    return Size{window.ws_col, window.ws_row};
}

Result<Terminal> Terminal::create(std::unique_ptr<Backend> backend)
{
    // The size is read here only to check that the backend answers; `draw` reads it again on every
    // frame.
    VRW_TRY(backend->size());
    return Terminal(std::move(backend));
}

Terminal::~Terminal()
{
    // A moved-from terminal has no backend. Nothing is written when the cursor was never hidden or
    // has already been shown.
    if (!m_backend || !m_cursor_hidden) {
        return;
    }
    if (auto shown = show_cursor(); !shown) {
        std::fprintf(stderr, "Failed to show the cursor: %s\n", shown.error().message().c_str());
    }
}

Status Terminal::draw(const std::function<void(Frame &)> &render)
{
    const Result<Size> size = m_backend->size();
    VRW_TRY(size);
    const Rect area{0, 0, size->width, size->height};
    std::string out;
    if (!m_cursor_hidden) {
        out += k_hide_cursor;
    }
    // A forced redraw or a size change resizes both buffers and clears the screen with default
    // attributes, so the diff that follows starts from a cleared screen.
    if (m_redraw || area != m_current.area()) {
        m_previous.resize(area);
        m_current.resize(area);
        out += "\x1b[0m";
        out += k_clear_screen;
    }

    // The callback draws into `m_current`, which was reset after the previous frame, so whatever
    // it leaves untouched stays blank.
    Frame frame(m_current);
    render(frame);
    ChangeWriter(out).write_changes(m_previous, m_current);
    if (!out.empty()) {
        if (auto written = m_backend->write(out); !written) {
            // Part of the frame may have reached the screen: start the next one from a cleared screen.
            m_redraw = true;
            m_current.reset();
            return written;
        }
    }
    // Only after a full write is the frame counted as shown: the hide sequence went out with it,
    // and the drawn buffer becomes the baseline. Swapping avoids a copy, and the old baseline is
    // reset to serve as the next canvas.
    m_redraw = false;
    m_cursor_hidden = true;
    std::swap(m_previous, m_current);
    m_current.reset();
    return {};
}

Status Terminal::show_cursor()
{
    // The flag clears only when the write succeeds, so after a failed attempt the destructor tries
    // again.
    auto written = m_backend->write(k_show_cursor);
    if (written) {
        m_cursor_hidden = false;
    }
    return written;
}

} // namespace vrw::tui
