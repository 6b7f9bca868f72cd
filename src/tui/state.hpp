#pragma once

// The terminal UI's state: the loaded items, the status filter, the selection, the Preview's scroll and the
// focused pane. Keys change it; every frame reads it.

#include "tui/data.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::tui {

// The pane that receives keys, in Tab order.
enum class FocusedPane { statuses, tracked_items, preview };

// Positions are plain counts from 0. `item_index` counts among the visible items (those with the filtered
// status) and, like `artifact_index`, may lie past the end of its list: the selection is then empty.
struct TuiState {
    std::vector<TrackedItem> items;     // as `load_tracked_items` gave them
    std::optional<std::string> message; // shown in the footer in place of the help line once set
    std::size_t status_index = 1;       // the filter: a position in k_valid_statuses ("open")
    std::size_t item_index = 0;
    std::size_t artifact_index = 0;
    std::uint16_t scroll = 0; // Preview rows skipped at the top
    FocusedPane focus = FocusedPane::tracked_items;
};

// The positions in `items`, ascending, of the items whose status is the filter's, byte for byte.
std::vector<std::size_t> items_with_status(const TuiState &state);

// The visible item at `item_index`, or none.
const TrackedItem *selected_item(const TuiState &state);

// The documents the selected item offers: a workstream's five in order, a patch's one, or none.
std::vector<model::ItemDocument> artifact_list(const TuiState &state);

// Moves the item selection one down or up among the visible items, wrapping around, and starts the Preview at
// its first document and top; with no visible item only `item_index` is reset to 0.
void select_next_item(TuiState &state);
void select_previous_item(TuiState &state);

// Moves to the next or previous document of the selected item, wrapping around, and scrolls to the top; with
// no document only `artifact_index` is reset to 0.
void select_next_artifact(TuiState &state);
void select_previous_artifact(TuiState &state);

// Installs a freshly loaded list. The selection follows the selected item by name when it is still visible;
// otherwise the position stays, clamped to the last visible item. The document is kept when the item still
// has it, and the Preview scrolls to the top.
void replace_items(TuiState &state, std::vector<TrackedItem> items);

// The status after `status` in the cycle proposed, open, completed; "open" for any other text.
std::string_view next_status(std::string_view status);

} // namespace vrw::tui
