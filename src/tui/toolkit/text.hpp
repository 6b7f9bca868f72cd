#pragma once

// Styled text: spans, lines, and how text is cut into the glyphs that terminal cells hold.

#include "tui/toolkit/style.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw::tui {

// A run of UTF-8 text in one style.
struct Span {
    std::string content;
    Style style;

    Span() = default;
    Span(std::string text, Style span_style = {}) : content(std::move(text)), style(span_style) {}
    Span(const char *text, Style span_style = {}) : content(text), style(span_style) {}

    bool operator==(const Span &) const = default;
};

// A line of spans. Its style lies under every span: each span's style is patched over it.
struct Line {
    std::vector<Span> spans;
    Style style;

    Line() = default;
    Line(std::vector<Span> line_spans, Style line_style = {})
        : spans(std::move(line_spans)), style(line_style)
    {
    }
    // A line of one unstyled span.
    Line(std::string text) : spans{Span(std::move(text))} {}
    Line(const char *text) : spans{Span(text)} {}

    // Columns the line takes when drawn: the sum of its spans' `display_width`.
    int width() const;

    bool operator==(const Line &) const = default;
};

// Lines of text, top to bottom.
using Text = std::vector<Line>;

// What one terminal cell (two for a wide character) shows: one character with the zero-width marks that
// follow it, its column count (1 or 2) and its style.
struct Glyph {
    std::string symbol;
    int width = 1;
    Style style;
};

// The character drawn for `cp`. Text never reaches the terminal as a control character: tab and line feed are
// drawn as a space, every other C0 or C1 control and DEL as U+FFFD; anything else is drawn as itself.
char32_t drawn_char(char32_t cp);

// Appends the glyphs of `text` in `style`. Characters are first replaced as `drawn_char` says; a zero-width
// character (a combining mark) joins the glyph before it, or is dropped when `out` is empty. Ill-formed UTF-8
// becomes U+FFFD.
void append_glyphs(std::vector<Glyph> &out, std::string_view text, Style style);

// The glyphs of a line, each span's style patched over the line's style.
std::vector<Glyph> line_glyphs(const Line &line);

// Columns that `text` takes when drawn: the widths of its glyphs added up (so a control character counts 1,
// like the replacement drawn for it, and a combining mark 0).
int display_width(std::string_view text);

} // namespace vrw::tui
