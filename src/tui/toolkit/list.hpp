#pragma once

// A list of entries, one of which may be selected and highlighted.

#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/toolkit/text.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace vrw::tui {

// One entry of a list: one or more lines, drawn one per row.
struct ListItem {
    Text lines;
};

// The selection of a list and how far it is scrolled: `offset` is the index of the first entry shown.
struct ListState {
    std::optional<std::size_t> selected;
    std::size_t offset = 0;
};

// Entries drawn top to bottom, each line cut off at the right edge. Every entry is shifted right by the width
// of `highlight_symbol`; the selected entry has `highlight_symbol` in front of its first row and
// `highlight_style` patched over all of its rows, across the whole width.
struct List {
    std::vector<ListItem> items;
    Style highlight_style;
    std::string highlight_symbol;

    // Draws the entries into `area`. The list scrolls only as far as needed to keep the selected entry in
    // view: `state.offset` moves down until the selected entry's last row fits (never past the selected entry
    // itself), or up to the selected entry when it lies above. A selection past the last entry is taken as
    // the last one. The entry that does not fit at the bottom is drawn in part.
    void render(Rect area, Buffer &buffer, ListState &state) const;
};

} // namespace vrw::tui
