/*
 * Draws a scrolled list of multi-line entries and corrects the caller's `ListState`, so the
 * selection stays valid and in view across frames.
 */
#include "tui/toolkit/list.hpp"

#include <algorithm>

namespace vrw::tui {

namespace {

int height_of(const ListItem &item)
{
    // Each line is one row, so an entry with no lines takes no rows.
    return static_cast<int>(item.lines.size());
}

// The first entry to show so that `selected` is in view, starting from `offset`.
std::size_t scroll_offset(const std::vector<ListItem> &items, std::size_t offset,
                          std::optional<std::size_t> selected, int rows)
{
    // Only called with a non-empty list, so `items.size() - 1` is valid; an offset past the end is
    // pulled back to the last entry.
    offset = std::min(offset, items.size() - 1);
    if (!selected) {
        return offset;
    }
    if (*selected < offset) {
        return *selected;
    }
    // Rows taken from the top of entry `offset` down to the bottom of the selected entry.
    int height = 0;
    for (std::size_t i = offset; i <= *selected; ++i) {
        height += height_of(items[i]);
    }
    // Entries are dropped from the top until the span fits in `rows`, stopping at the selected
    // entry, which is then shown from its top even when taller than the area.
    while (height > rows && offset < *selected) {
        height -= height_of(items[offset]);
        ++offset;
    }
    return offset;
}

} // namespace

void List::render(Rect area, Buffer &buffer, ListState &state) const
{
    if (items.empty()) {
        // With no entries, the selection and the scroll are reset even though nothing is drawn.
        state.selected.reset();
        state.offset = 0;
        return;
    }
    if (state.selected) {
        state.selected = std::min(*state.selected, items.size() - 1);
    }
    // The selection is clamped before this check, so the state is corrected even when the area is
    // empty.
    if (area.empty()) {
        return;
    }
    // The offset is stored back in the state, so scrolling persists from one frame to the next.
    state.offset = scroll_offset(items, state.offset, state.selected, area.height);

    // Capping the indent at the area width keeps the text width passed below from going negative.
    const int shift = std::min(display_width(highlight_symbol), area.width);
    int y = area.top();
    for (std::size_t i = state.offset; i < items.size() && y < area.bottom(); ++i) {
        const bool selected = state.selected == i;
        bool first_row = true;
        for (const Line &line : items[i].lines) {
            if (y >= area.bottom()) {
                break;
            }
            // Every row is indented by the symbol's width, selected or not.
            buffer.set_line(area.x + shift, y, line, area.width - shift);
            if (selected) {
                // The style is patched on after the text, over the whole row, indent included.
                buffer.set_style(Rect{area.x, y, area.width, 1}, highlight_style);
                if (first_row) {
                    // The symbol marks only the entry's first row.
                    buffer.set_string(area.x, y, highlight_symbol, highlight_style, shift);
                }
            }
            first_row = false;
            ++y;
        }
    }
}

} // namespace vrw::tui
