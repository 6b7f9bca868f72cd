#pragma once

// Markdown documents as styled lines for the Preview pane.

#include "tui/markdown_arena.hpp"
#include "tui/toolkit/text.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::tui {

// One open list while rendering.
struct ListFrame {
    bool ordered = false;
    std::uint64_t next_number = 0; // the number the next item of an ordered list shows
};

// The renderer's working state for one call of `render_markdown`.
struct MarkdownRenderState {
    Text lines;                        // the output so far
    std::vector<Span> pending_spans;   // the line being built
    std::vector<ListFrame> list_stack; // innermost list last
    std::optional<std::string>
        pending_marker;                       // marker of the list item just opened, placed at its first span
    std::optional<std::string> code_language; // info string of the open fenced code block
    std::size_t quote_depth = 0;
    std::size_t width = 8; // the requested width, at least 8
    std::size_t strong_depth = 0;
    std::size_t emphasis_depth = 0;
    bool in_code_block = false;
    std::uint8_t heading_level = 0; // 0 outside headings
    // The size of `lines` when its last line was last measured, and whether that line shows anything.
    std::size_t measured_lines = 0;
    bool last_line_shows = false;
    // "─" repeated `width` - 1 times, made at the first code block: its frame lines are cut from it.
    std::string code_rule;
    // Lines past the first `max_lines` are not kept. `full` is set once a line with spans comes past them:
    // the kept lines can then change no more, nor be trimmed as trailing blank lines, and rendering stops.
    std::size_t max_lines = std::numeric_limits<std::size_t>::max();
    bool full = false;
};

// Renders CommonMark text (no extensions) into lines of styled spans. Ordinary text is not wrapped (the
// Preview wraps it when drawing); headings are coloured by level, block quotes and list items get a "> " or
// marker prefix (at most 64 "> ", however deep the quote), code blocks become boxes exactly max(`width`, 8)
// columns wide, and blank lines separate blocks without ever piling up. Never fails: any text gives at least
// one line.
Text render_markdown(std::string_view markdown, std::size_t width);

// The first `max_lines` (at least 1) lines of `render_markdown(markdown, width)`, or all of them when there
// are fewer, with cmark's memory taken from `arena` (see `MarkdownArena`) and the lines put in `storage`,
// whose lines are dropped first but whose room is reused. The whole document is parsed whatever `max_lines`
// is, since a reference link defined at its end changes the text of lines before it; lines past `max_lines`
// are not made.
Text render_markdown(std::string_view markdown, std::size_t width, MarkdownArena &arena, Text storage,
                     std::size_t max_lines = std::numeric_limits<std::size_t>::max());

// Moves the pending line, when it has spans, to `lines` (unless they hold `max_lines`), styled for the open
// heading level if any.
void flush_markdown_line(MarkdownRenderState &state);

} // namespace vrw::tui
