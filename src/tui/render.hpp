#pragma once

// One frame of the terminal UI: the Statuses, Tracked Items and Preview panes side by side above a two-row
// help footer.

#include "tui/preview_cache.hpp"
#include "tui/state.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/terminal.hpp"

#include <string>
#include <vector>

namespace vrw::tui {

// Draws the whole frame from `state`, which it only reads. The Preview follows edits made outside the UI: its
// document is read again whenever its file's stamp differs from the one `preview` kept from the last frame
// (see `PreviewCache`), and rendered again only when its bytes or the pane's width differ.
void draw_ui(Frame &frame, const TuiState &state, PreviewCache &preview);

// The same with nothing kept: the document is read and rendered afresh.
void draw_ui(Frame &frame, const TuiState &state);

// "{status} ({count})" for each status in order, counting every loaded item whatever the filter.
std::vector<ListItem> status_list_items(const TuiState &state);

// Two lines: "[W] {name}" or "[P] {name}", then, dimmed, "{updated} | {summary}" with " | PRs {n}, {m}" when
// the item has pull requests.
ListItem item_list_line(const TrackedItem &item);

// One `item_list_line` per position of `items`, in order.
std::vector<ListItem> item_list_lines(const TuiState &state, const std::vector<std::size_t> &positions);

// "{name} · PATCH" for a patch; "{name} · " and the `artifact_tab_labels` joined by spaces for a workstream.
std::string preview_title(const TrackedItem &item, model::ItemDocument selected);

// The labels of a workstream's five documents in order, the selected one in brackets: "STATUS", "[SPEC]", ...
std::vector<std::string> artifact_tab_labels(model::ItemDocument selected);

} // namespace vrw::tui
