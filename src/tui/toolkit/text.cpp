/*
 * Turns styled text into glyphs and measures it. Every code point passes through `drawn_char`, so
 * control characters never reach the terminal. Widths are taken from the same replacement, which
 * keeps `display_width` and `Line::width` in step with the glyphs `append_glyphs` produces.
 */
#include "tui/toolkit/text.hpp"

#include "platform/unicode.hpp"

namespace vrw::tui {

int Line::width() const
{
    int total = 0;
    for (const Span &span : spans) {
        total += display_width(span.content);
    }
    return total;
}

char32_t drawn_char(char32_t cp)
{
    if (cp == U'\t' || cp == U'\n') {
        return U' ';
    }
    // C0 controls other than tab and line feed, DEL (0x7F) and the C1 range 0x80–0x9F all become
    // U+FFFD.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
        return unicode::k_replacement;
    }
    return cp;
}

void append_glyphs(std::vector<Glyph> &out, std::string_view text, Style style)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = drawn_char(unicode::next_code_point(text, pos));
        const int width = unicode::char_width(cp);
        // A zero-width code point never starts a glyph; `pos` has already moved past it, so the
        // loop simply continues.
        if (width == 0) {
            if (!out.empty()) {
                unicode::append_utf8(out.back().symbol, cp);
            }
            continue;
        }
        Glyph glyph{std::string(), width, style};
        unicode::append_utf8(glyph.symbol, cp);
        out.push_back(std::move(glyph));
    }
}

std::vector<Glyph> line_glyphs(const Line &line)
{
    std::vector<Glyph> glyphs;
    for (const Span &span : line.spans) {
        append_glyphs(glyphs, span.content, line.style.patch(span.style));
    }
    return glyphs;
}

int display_width(std::string_view text)
{
    int total = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // Every ASCII character takes one column, drawn as itself, as a space or as U+FFFD; the Preview
        // measures whole documents on every frame, so these skip the width tables.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++total;
            ++pos;
            continue;
        }
        total += unicode::char_width(drawn_char(unicode::next_code_point(text, pos)));
    }
    return total;
}

} // namespace vrw::tui
