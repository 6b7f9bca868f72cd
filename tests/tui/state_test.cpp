#include "tui/state.hpp"
#include "tui/tui_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::tui {
namespace {

using test::item;
using ::testing::ElementsAre;

// Filter "open"; the visible items are A, B and C at positions 0, 2 and 3.
TuiState three_open_items()
{
    TuiState state;
    state.items = {item("A", "open"), item("X", "completed"), item("B", "open"), item("C", "open")};
    return state;
}

TEST(TuiState, VisibleItemsAndSelection)
{
    TuiState state = three_open_items();
    EXPECT_THAT(items_with_status(state), ElementsAre(0u, 2u, 3u));
    state.item_index = 1;
    ASSERT_NE(selected_item(state), nullptr);
    EXPECT_EQ(selected_item(state)->name, "B");
    EXPECT_EQ(artifact_list(state).size(), 5u);

    state.item_index = 3; // past the end: nothing selected, nothing offered
    EXPECT_EQ(selected_item(state), nullptr);
    EXPECT_TRUE(artifact_list(state).empty());

    state.items.push_back(item("Open", "Open")); // statuses compare byte for byte
    state.status_index = 2;
    EXPECT_THAT(items_with_status(state), ElementsAre(1u));
}

TEST(TuiState, ItemMovesWrapAndResetThePreview)
{
    const struct {
        void (*move)(TuiState &);
        std::size_t from;
        std::size_t to;
    } cases[] = {
        {select_next_item, 0, 1},
        {select_next_item, 2, 0},
        {select_previous_item, 0, 2},
        {select_previous_item, 2, 1},
    };
    for (const auto &c : cases) {
        TuiState state = three_open_items();
        state.item_index = c.from;
        state.artifact_index = 3;
        state.scroll = 7;
        c.move(state);
        EXPECT_EQ(state.item_index, c.to) << c.from;
        EXPECT_EQ(state.artifact_index, 0u);
        EXPECT_EQ(state.scroll, 0u);
    }
}

TEST(TuiState, MovesOverEmptyListsOnlyResetTheirPosition)
{
    TuiState state = three_open_items();
    state.status_index = 0; // nothing proposed
    state.item_index = 4;
    state.artifact_index = 3;
    state.scroll = 7;
    select_next_item(state);
    EXPECT_EQ(state.item_index, 0u);
    EXPECT_EQ(state.artifact_index, 3u);
    EXPECT_EQ(state.scroll, 7u);
    select_previous_artifact(state);
    EXPECT_EQ(state.artifact_index, 0u);
    EXPECT_EQ(state.scroll, 7u);
}

TEST(TuiState, ArtifactMovesWrap)
{
    TuiState state = three_open_items();
    state.scroll = 4;
    select_previous_artifact(state);
    EXPECT_EQ(state.artifact_index, 4u);
    EXPECT_EQ(state.scroll, 0u);
    select_next_artifact(state);
    EXPECT_EQ(state.artifact_index, 0u);

    state.items[0].kind = model::ItemKind::patch;
    EXPECT_THAT(artifact_list(state), ElementsAre(model::ItemDocument::patch));
    state.scroll = 4;
    select_next_artifact(state);
    EXPECT_EQ(state.artifact_index, 0u);
    EXPECT_EQ(state.scroll, 0u);
}

TEST(TuiState, ReplaceItemsFollowsTheSelectedNameOrKeepsThePosition)
{
    // B (position 1) leaves the filter: the position stays and now selects C.
    TuiState state = three_open_items();
    state.item_index = 1;
    state.artifact_index = 2;
    state.scroll = 9;
    replace_items(state, {item("A", "open"), item("B", "completed"), item("C", "open")});
    EXPECT_EQ(state.item_index, 1u);
    EXPECT_EQ(selected_item(state)->name, "C");
    EXPECT_EQ(state.artifact_index, 2u); // C offers it too
    EXPECT_EQ(state.scroll, 0u);

    // With A and B visible and B gone, the position is clamped.
    state.items = {item("A", "open"), item("B", "open")};
    state.item_index = 1;
    replace_items(state, {item("A", "open"), item("B", "completed")});
    EXPECT_EQ(state.item_index, 0u);

    // The selected item moved: the selection follows it by name, whatever its kind; a patch has one
    // artifact.
    state.items = {item("A", "open"), item("B", "open")};
    state.item_index = 1;
    state.artifact_index = 3;
    replace_items(state, {item("0", "open"), item("A", "open"), item("B", "open", model::ItemKind::patch)});
    EXPECT_EQ(state.item_index, 2u);
    EXPECT_EQ(state.artifact_index, 0u);

    // Nothing visible any more: every position is reset.
    state.scroll = 3;
    replace_items(state, {item("A", "completed")});
    EXPECT_EQ(state.item_index, 0u);
    EXPECT_EQ(state.artifact_index, 0u);
    EXPECT_EQ(state.scroll, 0u);
}

TEST(TuiState, NextStatusCycles)
{
    EXPECT_EQ(next_status("proposed"), "open");
    EXPECT_EQ(next_status("open"), "completed");
    EXPECT_EQ(next_status("completed"), "proposed");
    EXPECT_EQ(next_status("Completed"), "open");
    EXPECT_EQ(next_status(""), "open");
}

} // namespace
} // namespace vrw::tui
