#include "tui/markdown.hpp"

#include "platform/unicode.hpp"

#include <cmark.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace vrw::tui {

namespace {

constexpr Style k_prefix_style{Color::cyan, std::nullopt, Modifier::bold};
constexpr Style k_inline_code_style{Color::yellow, Color::dark_gray, Modifier::none};
constexpr Style k_html_style{Color::dark_gray, std::nullopt, Modifier::none};
constexpr Style k_rule_style{Color::dark_gray, std::nullopt, Modifier::none};
constexpr Style k_code_frame_style{Color::yellow, Color::dark_gray, Modifier::bold};
constexpr Style k_code_row_style{Color::green, Color::dark_gray, Modifier::none};
constexpr std::size_t k_rule_width = 24;
// Block quotes nested deeper show no more "> " than this: every line of the quote carries the prefix, so an
// unbounded one would make the output grow with the square of a document that nests and continues a quote.
constexpr std::size_t k_max_quote_prefix = 64;

Style heading_style(std::uint8_t level)
{
    switch (level) {
    case 1:
        return Style{Color::cyan, std::nullopt, Modifier::bold | Modifier::underlined};
    case 2:
        return Style{Color::cyan, std::nullopt, Modifier::bold};
    case 3:
        return Style{Color::white, std::nullopt, Modifier::bold};
    default:
        return Style{std::nullopt, std::nullopt, Modifier::bold};
    }
}

// Every line of the output passes here. Past `max_lines` a line is dropped; one with spans marks the output
// full, since the kept lines are then followed by a line that shows something and none of them is trimmed.
// Blank lines past `max_lines` need no such mark: only a line with spans after them would keep them.
void append_line(MarkdownRenderState &state, Line line)
{
    if (state.lines.size() < state.max_lines) {
        state.lines.push_back(std::move(line));
    } else if (!line.spans.empty()) {
        state.full = true;
    }
}

std::string repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// True when `line` takes a column when drawn (its `width()` is above 0), found at its first such character.
bool line_shows(const Line &line)
{
    for (const Span &span : line.spans) {
        const std::string_view text = span.content;
        for (std::size_t pos = 0; pos < text.size();) {
            if (static_cast<unsigned char>(text[pos]) < 0x80) {
                return true;
            }
            if (unicode::char_width(drawn_char(unicode::next_code_point(text, pos))) > 0) {
                return true;
            }
        }
    }
    return false;
}

// An empty line, unless the output is empty or already ends with a line that shows nothing. Lines are only
// ever appended, so the last one is measured once, however often the question comes.
void blank_line(MarkdownRenderState &state)
{
    if (state.measured_lines != state.lines.size()) {
        state.measured_lines = state.lines.size();
        state.last_line_shows = !state.lines.empty() && line_shows(state.lines.back());
    }
    if (state.lines.empty() || state.last_line_shows) {
        append_line(state, Line());
    }
}

// Lines pushed past the pending line get no quote prefix and leave a pending list marker pending.
void push_line(MarkdownRenderState &state, Span span)
{
    std::vector<Span> spans;
    spans.reserve(1);
    spans.push_back(std::move(span));
    append_line(state, Line(std::move(spans)));
}

// At the start of a line, its prefix: "> " per open quote, then the pending list marker, which is used up.
void start_pending_line(MarkdownRenderState &state)
{
    if (!state.pending_spans.empty()) {
        return;
    }
    std::string prefix = repeat("> ", std::min(state.quote_depth, k_max_quote_prefix));
    if (state.pending_marker) {
        prefix += *state.pending_marker;
        state.pending_marker.reset();
    }
    if (!prefix.empty()) {
        state.pending_spans.emplace_back(std::move(prefix), k_prefix_style);
    }
}

// Appends `span` to the pending line; at the start of a line the prefix ("> " per open quote, at most 64,
// then the pending list marker, which is used up) comes first, as one Cyan BOLD span. The text of every event
// passes here once per frame.
void append_span(MarkdownRenderState &state, Span span)
{
    start_pending_line(state);
    state.pending_spans.push_back(std::move(span));
}

constexpr std::string_view k_rule_piece = "─";

// The first `count` (at most `state.width` - 1) pieces of the code frame's rule.
std::string_view code_rule(MarkdownRenderState &state, std::size_t count)
{
    if (state.code_rule.empty()) {
        state.code_rule = repeat(k_rule_piece, state.width - 1);
    }
    return std::string_view(state.code_rule).substr(0, count * k_rule_piece.size());
}

void push_code_header(MarkdownRenderState &state)
{
    std::string header = state.code_language ? "┌ code: " + *state.code_language + " " : "┌ code ";
    const auto width = static_cast<std::size_t>(display_width(header));
    if (width < state.width - 1) {
        header += code_rule(state, state.width - 1 - width);
    }
    header += "┐";
    push_line(state, Span(std::move(header), k_code_frame_style));
}

// One framed row per chunk of at most `width` - 4 columns of each line of `text`.
void push_code_rows(MarkdownRenderState &state, std::string_view text)
{
    const std::size_t room = state.width - 4;
    // `used` is the chunk's `display_width`, which a combining mark adds nothing to.
    const auto push_row = [&](std::string_view chunk, std::size_t used) {
        std::string row;
        row.reserve(chunk.size() + (used < room ? room - used : 0) + 8);
        row += "│ ";
        row += chunk;
        row.append(used < room ? room - used : 0, ' ');
        row += " │";
        push_line(state, Span(std::move(row), k_code_row_style));
    };
    while (!text.empty() && !state.full) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        // A chunk is cut by columns that count a combining mark as one; its row is padded by its drawn width.
        std::size_t chunk_start = 0;
        std::size_t chunk_columns = 0;
        std::size_t chunk_drawn = 0;
        for (std::size_t pos = 0; pos < line.size() && !state.full;) {
            const std::size_t start = pos;
            std::size_t columns = 1;
            std::size_t drawn = 1;
            if (static_cast<unsigned char>(line[pos]) < 0x80) {
                ++pos;
            } else {
                const char32_t cp = unicode::next_code_point(line, pos);
                drawn = static_cast<std::size_t>(unicode::char_width(drawn_char(cp)));
                columns = cp < 0xA0 ? 1 : std::max<std::size_t>(drawn, 1);
            }
            if (chunk_columns > 0 && chunk_columns + columns > room) {
                push_row(line.substr(chunk_start, start - chunk_start), chunk_drawn);
                chunk_start = start;
                chunk_columns = 0;
                chunk_drawn = 0;
            }
            chunk_columns += columns;
            chunk_drawn += drawn;
        }
        push_row(line.substr(chunk_start), chunk_drawn);
    }
}

void push_code_footer(MarkdownRenderState &state)
{
    const std::string_view rule = code_rule(state, state.width - 2);
    std::string footer;
    footer.reserve(rule.size() + 6);
    footer += "└";
    footer += rule;
    footer += "┘";
    push_line(state, Span(std::move(footer), k_code_frame_style));
}

void code_block(MarkdownRenderState &state, cmark_node *node)
{
    flush_markdown_line(state);
    state.in_code_block = true;
    const char *info = cmark_node_get_fence_info(node);
    state.code_language = info != nullptr && *info != '\0' ? std::optional<std::string>(info) : std::nullopt;
    push_code_header(state);
    const char *literal = cmark_node_get_literal(node);
    push_code_rows(state, literal != nullptr ? literal : "");
    flush_markdown_line(state);
    push_code_footer(state);
    blank_line(state);
    state.in_code_block = false;
    state.code_language.reset();
}

void append_text(MarkdownRenderState &state, std::string_view content)
{
    if (state.in_code_block) {
        push_code_rows(state, content);
        return;
    }
    if (content.empty()) {
        return;
    }
    Modifier modifier = Modifier::none;
    if (state.strong_depth > 0) {
        modifier = modifier | Modifier::bold;
    }
    if (state.emphasis_depth > 0) {
        modifier = modifier | Modifier::italic;
    }
    append_span(state, Span(std::string(content), Style{std::nullopt, std::nullopt, modifier}));
}

std::string_view literal_of(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal != nullptr ? std::string_view(literal) : std::string_view();
}

void decrement(std::size_t &depth)
{
    depth -= depth > 0 ? 1 : 0;
}

void enter(MarkdownRenderState &state, cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HEADING:
        flush_markdown_line(state);
        state.heading_level = static_cast<std::uint8_t>(cmark_node_get_heading_level(node));
        break;
    case CMARK_NODE_BLOCK_QUOTE:
        flush_markdown_line(state);
        ++state.quote_depth;
        break;
    case CMARK_NODE_CODE_BLOCK:
        code_block(state, node);
        break;
    case CMARK_NODE_LIST:
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
            state.list_stack.push_back(
                ListFrame{true, static_cast<std::uint64_t>(std::max(cmark_node_get_list_start(node), 0))});
        } else {
            state.list_stack.push_back(ListFrame{});
        }
        break;
    case CMARK_NODE_ITEM:
        flush_markdown_line(state);
        if (!state.list_stack.empty() && state.list_stack.back().ordered) {
            state.pending_marker = std::to_string(state.list_stack.back().next_number++) + ". ";
        } else {
            state.pending_marker = "• ";
        }
        break;
    case CMARK_NODE_EMPH:
        ++state.emphasis_depth;
        break;
    case CMARK_NODE_STRONG:
        ++state.strong_depth;
        break;
    case CMARK_NODE_TEXT:
        append_text(state, literal_of(node));
        break;
    case CMARK_NODE_CODE:
        append_span(state, Span(std::string(literal_of(node)), k_inline_code_style));
        break;
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE:
        // An HTML block has no line of its own: it runs on into whatever is appended next.
        append_span(state, Span(std::string(literal_of(node)), k_html_style));
        break;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
        flush_markdown_line(state);
        break;
    case CMARK_NODE_THEMATIC_BREAK:
        flush_markdown_line(state);
        push_line(state, Span(repeat("─", k_rule_width), k_rule_style));
        break;
    default:
        break;
    }
}

void leave(MarkdownRenderState &state, cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
        flush_markdown_line(state);
        if (state.list_stack.empty()) {
            blank_line(state);
        }
        break;
    case CMARK_NODE_HEADING:
        flush_markdown_line(state);
        blank_line(state);
        state.heading_level = 0;
        break;
    case CMARK_NODE_BLOCK_QUOTE:
        flush_markdown_line(state);
        blank_line(state);
        decrement(state.quote_depth);
        break;
    case CMARK_NODE_LIST:
        flush_markdown_line(state);
        blank_line(state);
        if (!state.list_stack.empty()) {
            state.list_stack.pop_back();
        }
        break;
    case CMARK_NODE_ITEM:
        flush_markdown_line(state);
        break;
    case CMARK_NODE_EMPH:
        decrement(state.emphasis_depth);
        break;
    case CMARK_NODE_STRONG:
        decrement(state.strong_depth);
        break;
    default:
        break;
    }
}

} // namespace

void flush_markdown_line(MarkdownRenderState &state)
{
    if (state.pending_spans.empty()) {
        return;
    }
    Style style;
    if (state.heading_level != 0) {
        style = heading_style(state.heading_level);
    }
    // The line gets a vector of its own size; the pending one keeps its room for the next line.
    std::vector<Span> spans;
    spans.reserve(state.pending_spans.size());
    std::move(state.pending_spans.begin(), state.pending_spans.end(), std::back_inserter(spans));
    append_line(state, Line(std::move(spans), style));
    state.pending_spans.clear();
}

Text render_markdown(std::string_view markdown, std::size_t width)
{
    MarkdownArena arena;
    return render_markdown(markdown, width, arena, Text());
}

Text render_markdown(std::string_view markdown, std::size_t width, MarkdownArena &arena, Text storage,
                     std::size_t max_lines)
{
    MarkdownRenderState state;
    storage.clear();
    state.lines = std::move(storage);
    state.width = std::max<std::size_t>(width, 8);
    state.max_lines = std::max<std::size_t>(max_lines, 1);

    // cmark replaces ill-formed UTF-8 only when asked to, at a cost of a tenth of its parse; well-formed
    // text, which it would leave as it is, is found here in a fraction of that.
    const int options = unicode::is_valid_utf8(markdown) ? CMARK_OPT_DEFAULT : CMARK_OPT_VALIDATE_UTF8;
    const MarkdownArena::Use use(arena);
    // The tree and the iterator live in the arena: dropped with it, never freed node by node.
    cmark_parser *parser = cmark_parser_new_with_mem(options, MarkdownArena::allocator());
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node *document = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    if (document != nullptr) {
        cmark_iter *iter = cmark_iter_new(document);
        for (cmark_event_type event; !state.full && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER) {
                enter(state, node);
            } else if (event == CMARK_EVENT_EXIT) {
                leave(state, node);
            }
        }
    }

    flush_markdown_line(state);
    while (!state.full && !state.lines.empty() && state.lines.back().spans.empty()) {
        state.lines.pop_back();
    }
    if (state.lines.empty()) {
        state.lines.emplace_back();
    }
    return std::move(state.lines);
}

} // namespace vrw::tui
