/*
 * Keeps the selection consistent with the item list and the status filter. `items_with_status`
 * maps the filter to positions in `items`, and `selected_item` and `artifact_list` read through
 * that mapping. Every move goes through `step`, which wraps within the current count. An item move
 * resets the document and the scroll, while a document move resets only the scroll.
 * `replace_items` reads the old selection before swapping the list in.
 */
#include "tui/state.hpp"

#include "model/status_document.hpp"

namespace vrw::tui {

namespace {

enum class Move { next, previous };

// Moves `index` one step among `count` positions, wrapping around; with no position it is reset to 0. True
// when it moved.
bool step(std::size_t &index, std::size_t count, Move move)
{
    if (count == 0) {
        index = 0;
        return false;
    }
    // Adding `count` before subtracting keeps the unsigned arithmetic from going below zero: with
    // count 3, previous from 0 gives (3 + 0 - 1) % 3 = 2, and next from 2 gives 3 % 3 = 0.
    index = move == Move::next ? (index + 1) % count : (count + index - 1) % count;
    return true;
}

void move_item(TuiState &state, Move move)
{
    if (step(state.item_index, items_with_status(state).size(), move)) {
        state.artifact_index = 0;
        state.scroll = 0;
    }
}

void move_artifact(TuiState &state, Move move)
{
    if (step(state.artifact_index, artifact_list(state).size(), move)) {
        state.scroll = 0;
    }
}

} // namespace

std::vector<std::size_t> items_with_status(const TuiState &state)
{
    // `status_index` must be a valid position in `k_valid_statuses`, since it is indexed without a
    // check.
    const std::string_view wanted = model::k_valid_statuses[state.status_index];
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        if (state.items[i].status == wanted) {
            positions.push_back(i);
        }
    }
    return positions;
}

const TrackedItem *selected_item(const TuiState &state)
{
    const std::vector<std::size_t> visible = items_with_status(state);
    // An `item_index` past the visible list gives null, which is how an empty selection is
    // represented.
    return state.item_index < visible.size() ? &state.items[visible[state.item_index]] : nullptr;
}

std::vector<model::ItemDocument> artifact_list(const TuiState &state)
{
    const TrackedItem *item = selected_item(state);
    if (item == nullptr) {
        return {};
    }
    if (item->kind == model::ItemKind::patch) {
        return {model::ItemDocument::patch};
    }
    std::vector<model::ItemDocument> documents;
    documents.reserve(model::k_workstream_documents.size());
    for (const model::DocumentEntry &entry : model::k_workstream_documents) {
        documents.push_back(entry.document);
    }
    return documents;
}

void select_next_item(TuiState &state)
{
    move_item(state, Move::next);
}

void select_previous_item(TuiState &state)
{
    move_item(state, Move::previous);
}

void select_next_artifact(TuiState &state)
{
    move_artifact(state, Move::next);
}

void select_previous_artifact(TuiState &state)
{
    move_artifact(state, Move::previous);
}

void replace_items(TuiState &state, std::vector<TrackedItem> items)
{
    // The name is captured before the swap because `selected_item` resolves through the old
    // `items`.
    std::optional<std::string> selected_name;
    if (const TrackedItem *selected = selected_item(state)) {
        selected_name = selected->name;
    }
    state.items = std::move(items);

    const std::vector<std::size_t> visible = items_with_status(state);
    if (visible.empty()) {
        state.item_index = 0;
        state.artifact_index = 0;
        state.scroll = 0;
        return;
    }
    bool found = false;
    if (selected_name) {
        // The first visible item with a matching name wins, so duplicate names resolve to the
        // earliest one.
        for (std::size_t i = 0; i < visible.size() && !found; ++i) {
            if (state.items[visible[i]].name == *selected_name) {
                state.item_index = i;
                found = true;
            }
        }
    }
    // Example: five items were visible with index 4, and the reload leaves three visible without
    // the selected name, so the index is clamped to 2.
    if (!found && state.item_index >= visible.size()) {
        state.item_index = visible.size() - 1;
    }
    // The check uses the newly selected item's documents: a workstream's fourth document followed
    // by a patch with only one document resets the index to 0.
    if (state.artifact_index >= artifact_list(state).size()) {
        state.artifact_index = 0;
    }
    state.scroll = 0;
}

std::string_view next_status(std::string_view status)
{
    for (std::size_t i = 0; i < model::k_valid_statuses.size(); ++i) {
        if (status == model::k_valid_statuses[i]) {
            return model::k_valid_statuses[(i + 1) % model::k_valid_statuses.size()];
        }
    }
    // Unknown status text restarts the cycle at "open".
    return "open";
}

} // namespace vrw::tui
