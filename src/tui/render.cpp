/*
 * Draws one frame of the terminal UI. `draw_ui` splits the frame into a main row and a footer,
 * splits the main row into three columns, and draws the Statuses, Tracked Items and Preview panes
 * and the Help footer into the frame's buffer in that order. Every pane's look comes from the
 * `TuiState` it reads. The Preview takes its lines from the `PreviewCache` passed in, so an
 * unchanged document is not rendered again from frame to frame. The public helpers turn statuses,
 * items and document labels into list entries and titles.
 */
#include "tui/render.hpp"

#include "model/status_document.hpp"
#include "tui/toolkit/block.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"

#include <algorithm>
#include <array>

namespace vrw::tui {

namespace {

constexpr Style k_focused_border{Color::cyan};
constexpr Style k_highlight{Color::black, Color::cyan, Modifier::bold};
constexpr std::string_view k_highlight_symbol = "> ";
constexpr std::string_view k_help_line =
    "Tab focus | j/k move | h/l switch status or artifact | s cycle status | q quit";

Block pane_block(std::string title, FocusedPane pane, const TuiState &state)
{
    // Only the pane named by `state.focus` gets the cyan border; the others keep the default
    // style.
    return Block{Borders::all, Line(std::move(title)), state.focus == pane ? k_focused_border : Style{}, {}};
}

// One line per "\n"-separated piece of `text`.
Text text_lines(std::string_view text)
{
    Text lines;
    // Each piece becomes a line, so "a\n\nb" gives "a", "" and "b", a trailing "\n" leaves a last
    // empty line, and an empty text still gives one empty line.
    for (;;) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(std::string(text.substr(0, end)));
        if (end == std::string_view::npos) {
            return lines;
        }
        text.remove_prefix(end + 1);
    }
}

// `block` in `area` with `text` inside it, wrapped at word boundaries.
void draw_text_pane(Buffer &buffer, Rect area, const Block &block, Text text, int scroll = 0)
{
    block.render(area, buffer);
    Paragraph{std::move(text), Wrap::word, scroll}.render(block.inner(area), buffer);
}

void draw_list_pane(Buffer &buffer, Rect area, const Block &block, std::vector<ListItem> items,
                    std::size_t selected)
{
    block.render(area, buffer);
    // The list state is made afresh each frame from `selected`; nothing of it is kept between
    // frames.
    ListState list_state{selected, 0};
    List{std::move(items), k_highlight, std::string(k_highlight_symbol)}.render(block.inner(area), buffer,
                                                                                list_state);
}

void draw_statuses(Buffer &buffer, Rect area, const TuiState &state)
{
    draw_list_pane(buffer, area, pane_block("Statuses", FocusedPane::statuses, state),
                   status_list_items(state), state.status_index);
}

void draw_tracked_items(Buffer &buffer, Rect area, const TuiState &state)
{
    const Block block = pane_block("Tracked Items", FocusedPane::tracked_items, state);
    const std::vector<std::size_t> visible = items_with_status(state);
    // An empty filter shows a hint instead of an empty list. `status_index` indexes
    // `k_valid_statuses` here, and the status keys keep it in range by taking it modulo that size.
    if (visible.empty()) {
        draw_text_pane(buffer, area, block,
                       text_lines("No items with status `" +
                                  std::string(model::k_valid_statuses[state.status_index]) +
                                  "`.\n\nTry a different status or create a new workstream or patch."));
        return;
    }
    draw_list_pane(buffer, area, block, item_list_lines(state, visible), state.item_index);
}

void draw_preview(Buffer &buffer, Rect area, const TuiState &state, PreviewCache &preview)
{
    const TrackedItem *item = selected_item(state);
    if (item == nullptr) {
        draw_text_pane(buffer, area, pane_block("Preview", FocusedPane::preview, state),
                       text_lines("No tracked item selected."));
        return;
    }
    const std::vector<model::ItemDocument> artifacts = artifact_list(state);
    // This also covers an empty document list: a size of 0 fails the check for every index.
    if (state.artifact_index >= artifacts.size()) {
        draw_text_pane(buffer, area, pane_block("Preview", FocusedPane::preview, state),
                       text_lines("No artifact available for the selected item."));
        return;
    }
    const model::ItemDocument kind = artifacts[state.artifact_index];
    // The two border columns are taken off, and the result is clamped at 0 so that a pane narrower
    // than 2 gives 0 rather than a negative value cast to a huge size. A 42-column pane gives 40,
    // the width that code-block boxes are rendered to.
    const auto width = static_cast<std::size_t>(std::max(area.width - 2, 0));
    const Block block = pane_block(preview_title(*item, kind), FocusedPane::preview, state);
    block.render(area, buffer);
    // The cache renders again when this width changes, so a resize redraws the boxes at the new
    // inner width. `state.scroll` skips rows of the wrapped lines.
    render_paragraph(preview.lines(*item, kind, width), Wrap::word, state.scroll, block.inner(area), buffer);
}

void draw_footer(Buffer &buffer, Rect area, const TuiState &state)
{
    const Block block{Borders::top, Line("Help"), {}, {}};
    block.render(area, buffer);
    // While a message is set it replaces the help line; it stays until the key handling changes
    // it.
    const std::string text = state.message ? *state.message : std::string(k_help_line);
    Paragraph{Text{Line(text)}, Wrap::none, 0}.render(block.inner(area), buffer);
}

} // namespace

void draw_ui(Frame &frame, const TuiState &state, PreviewCache &preview)
{
    // The footer takes two rows: its top border and one line of text. The panes get the remaining
    // rows, at least one. The Preview column takes whatever is left after 18 and 40 columns, at
    // least 40.
    constexpr std::array rows{Constraint::min(1), Constraint::length(2)};
    constexpr std::array columns{Constraint::length(18), Constraint::length(40), Constraint::min(40)};
    const std::vector<Rect> parts = split(frame.area(), Direction::vertical, rows);
    const std::vector<Rect> panes = split(parts[0], Direction::horizontal, columns);

    Buffer &buffer = frame.buffer();
    draw_statuses(buffer, panes[0], state);
    draw_tracked_items(buffer, panes[1], state);
    draw_preview(buffer, panes[2], state, preview);
    draw_footer(buffer, parts[1], state);
}

void draw_ui(Frame &frame, const TuiState &state)
{
    // The cache is fresh on each call, so the document is read and rendered every time.
    PreviewCache preview;
    draw_ui(frame, state, preview);
}

std::vector<ListItem> status_list_items(const TuiState &state)
{
    std::vector<ListItem> entries;
    for (const std::string_view status : model::k_valid_statuses) {
        const auto count = std::ranges::count(state.items, status, &TrackedItem::status);
        entries.push_back(ListItem{{Line(std::string(status) + " (" + std::to_string(count) + ")")}});
    }
    return entries;
}

ListItem item_list_line(const TrackedItem &item)
{
    std::string details = item.updated + " | " + item.summary;
    if (!item.prs.empty()) {
        details += " | PRs ";
        for (std::size_t i = 0; i < item.prs.size(); ++i) {
            // Pull requests {12, 34} give " | PRs 12, 34".
            details += (i == 0 ? "" : ", ") + std::to_string(item.prs[i]);
        }
    }
    // Any kind other than workstream is marked as a patch.
    const char *marker = item.kind == model::ItemKind::workstream ? "[W] " : "[P] ";
    return ListItem{
        {Line(marker + item.name), Line({Span(std::move(details))}, Style().with_modifier(Modifier::dim))}};
}

std::vector<ListItem> item_list_lines(const TuiState &state, const std::vector<std::size_t> &positions)
{
    std::vector<ListItem> entries;
    entries.reserve(positions.size());
    for (const std::size_t position : positions) {
        entries.push_back(item_list_line(state.items[position]));
    }
    return entries;
}

std::string preview_title(const TrackedItem &item, model::ItemDocument selected)
{
    std::string title = item.name + " · ";
    // A patch has a single document, so its title shows that label alone and ignores `selected`.
    if (item.kind == model::ItemKind::patch) {
        return title + std::string(model::k_patch_document.label);
    }
    const std::vector<std::string> labels = artifact_tab_labels(selected);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        title += (i == 0 ? "" : " ") + labels[i];
    }
    return title;
}

std::vector<std::string> artifact_tab_labels(model::ItemDocument selected)
{
    std::vector<std::string> labels;
    labels.reserve(model::k_workstream_documents.size());
    for (const model::DocumentEntry &entry : model::k_workstream_documents) {
        const std::string label(entry.label);
        labels.push_back(entry.document == selected ? "[" + label + "]" : label);
    }
    return labels;
}

} // namespace vrw::tui
