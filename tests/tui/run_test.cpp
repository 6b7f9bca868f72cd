/*
 * Tests key handling: handle_key changes the focus, selection and scroll of a TuiState according
 * to the focused pane, the key and its modifiers, and returns whether to quit. A table of cases
 * compares only the fields keys can change, gathered into View, from one fixed starting state.
 * Further tests check that Preview scrolling stops at both ends of its range. They also check that
 * 's' cycles the selected item's status, writes it with today's date and reloads the items. Last,
 * they check what cycle_status returns when resolving the item or reloading fails.
 */
#include "model/items.hpp"
#include "model/status_document.hpp"
#include "platform/clock.hpp"
#include "tui/run.hpp"
#include "tui/tui_fixtures.hpp"

#include <gtest/gtest.h>

namespace vrw::tui {
namespace {

using F = FocusedPane;
using K = KeyCode;
using O = KeyOutcome;

constexpr KeyModifiers k_control = KeyModifiers::control;

class TuiKeys : public test::TuiTest {};

// Builds a non-character press: the character is 0, so only the code is matched.
KeyEvent key(KeyCode code, KeyModifiers modifiers = KeyModifiers::none)
{
    return KeyEvent{code, 0, modifiers, KeyKind::press};
}

KeyEvent ch(char32_t character, KeyModifiers modifiers = KeyModifiers::none)
{
    return KeyEvent{KeyCode::character, character, modifiers, KeyKind::press};
}

// The parts of the state that keys change.
struct View {
    // The defaults equal the starting state each case gets, so a case that changes nothing lists
    // only the outcome and focus.
    O outcome;
    F focus;
    std::size_t status = 1;
    std::size_t item = 1;
    std::size_t artifact = 2;
    std::uint16_t scroll = 5;

    // Defaulted equality lets EXPECT_EQ compare every field at once.
    bool operator==(const View &) const = default;
};

// Lets a failed comparison print the View's fields instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const View &v)
{
    return out << "{outcome " << static_cast<int>(v.outcome) << ", focus " << static_cast<int>(v.focus)
               << ", status " << v.status << ", item " << v.item << ", artifact " << v.artifact << ", scroll "
               << v.scroll << "}";
}

TEST_F(TuiKeys, KeyTable)
{
    // Examples from the table: Up in Statuses moves 1 to 0 and resets item, artifact and scroll.
    // 'k' from status 0 wraps to 2, and Control-j from 2 wraps to 0. Alt does not stop 'q' from
    // quitting, but Control does, and Control-Esc from the Preview moves focus back to Tracked
    // Items.
    const struct Case {
        F focus;
        KeyEvent key;
        View expected;
        std::size_t status = 1;
    } cases[] = {
        // Global keys.
        {F::statuses, key(K::tab), {O::keep_running, F::tracked_items}},
        {F::tracked_items, key(K::tab), {O::keep_running, F::preview}},
        {F::preview, key(K::tab, k_control | KeyModifiers::alt), {O::keep_running, F::statuses}},
        {F::statuses, key(K::back_tab, KeyModifiers::shift), {O::keep_running, F::preview}},
        {F::preview, key(K::back_tab), {O::keep_running, F::tracked_items}},
        {F::tracked_items, key(K::back_tab), {O::keep_running, F::statuses}},
        {F::statuses, ch('q'), {O::quit, F::statuses}},
        {F::tracked_items, ch('q', KeyModifiers::alt), {O::quit, F::tracked_items}},
        {F::preview, ch('q'), {O::quit, F::preview}},
        {F::tracked_items, ch('Q'), {O::keep_running, F::tracked_items}},
        {F::tracked_items, ch('q', k_control), {O::keep_running, F::tracked_items}},
        {F::statuses, key(K::esc), {O::quit, F::statuses}},
        {F::preview, key(K::esc), {O::quit, F::preview}},
        {F::preview, key(K::esc, k_control), {O::keep_running, F::tracked_items}},
        {F::statuses, key(K::esc, k_control), {O::keep_running, F::statuses}},
        {F::tracked_items, key(K::esc, k_control), {O::keep_running, F::tracked_items}},
        // Statuses.
        {F::statuses, key(K::enter), {O::keep_running, F::tracked_items}},
        {F::statuses, key(K::right), {O::keep_running, F::tracked_items}},
        {F::statuses, ch('l'), {O::keep_running, F::statuses}},
        {F::statuses, ch('h'), {O::keep_running, F::statuses}},
        {F::statuses, key(K::left), {O::keep_running, F::statuses}},
        {F::statuses, key(K::up), {O::keep_running, F::statuses, 0, 0, 0, 0}},
        {F::statuses, ch('k'), {O::keep_running, F::statuses, 2, 0, 0, 0}, 0},
        {F::statuses, key(K::down), {O::keep_running, F::statuses, 2, 0, 0, 0}},
        {F::statuses, ch('j', k_control), {O::keep_running, F::statuses, 0, 0, 0, 0}, 2},
        // Tracked Items.
        {F::tracked_items, key(K::enter), {O::keep_running, F::preview}},
        {F::tracked_items, key(K::right), {O::keep_running, F::preview}},
        {F::tracked_items, ch('l'), {O::keep_running, F::preview}},
        {F::tracked_items, key(K::left), {O::keep_running, F::statuses}},
        {F::tracked_items, ch('h'), {O::keep_running, F::statuses}},
        {F::tracked_items, ch('k'), {O::keep_running, F::tracked_items, 1, 0, 0, 0}},
        {F::tracked_items, key(K::down), {O::keep_running, F::tracked_items, 1, 2, 0, 0}},
        {F::tracked_items, ch('J'), {O::keep_running, F::tracked_items}},
        // Preview.
        {F::preview, ch('h'), {O::keep_running, F::preview, 1, 1, 1, 0}},
        {F::preview, key(K::right), {O::keep_running, F::preview, 1, 1, 3, 0}},
        {F::preview, key(K::up), {O::keep_running, F::preview, 1, 1, 2, 4}},
        {F::preview, ch('j'), {O::keep_running, F::preview, 1, 1, 2, 6}},
        {F::preview, key(K::enter), {O::keep_running, F::preview}},
        {F::preview, ch('c', k_control), {O::keep_running, F::preview}},
        {F::preview, key(K::other), {O::keep_running, F::preview}},
    };
    // Each case starts from a new state with three open items, so item moves wrap over three
    // entries.
    for (const Case &c : cases) {
        TuiState state;
        state.items = {test::item("A", "open"), test::item("B", "open"), test::item("C", "open")};
        state.focus = c.focus;
        state.status_index = c.status;
        state.item_index = 1;
        state.artifact_index = 2;
        state.scroll = 5;
        // Quit is returned as an outcome, not as an error, so every case must succeed.
        auto outcome = handle_key(state, c.key, root()); // no key here touches the disk
        ASSERT_TRUE(outcome) << outcome.error().message();
        const View got{*outcome,         state.focus,          state.status_index,
                       state.item_index, state.artifact_index, state.scroll};
        // The key's character is printed cast to char, which is enough for the ASCII keys used
        // here.
        EXPECT_EQ(got, c.expected) << "focus " << static_cast<int>(c.focus) << ", key "
                                   << static_cast<int>(c.key.code) << " '"
                                   << static_cast<char>(c.key.character) << "' modifiers "
                                   << static_cast<int>(c.key.modifiers);
    }
}

TEST_F(TuiKeys, PreviewScrollStopsAtBothEnds)
{
    TuiState state;
    state.focus = FocusedPane::preview;
    // 'k' at scroll 0 leaves it at 0 instead of wrapping round.
    ASSERT_TRUE(handle_key(state, ch('k'), root()));
    EXPECT_EQ(state.scroll, 0u);
    // 65536 presses are one more than reaching 65535 needs, so the last one checks that scrolling
    // stops at the top of the range.
    for (int i = 0; i < 65536; ++i) {
        ASSERT_TRUE(handle_key(state, ch('j'), root()));
    }
    EXPECT_EQ(state.scroll, 65535u);
}

std::string status_of(const fs::path &file)
{
    // Returns either "status date" or the parse error's message, so a failure shows in the
    // compared text.
    auto document = model::parse_status_file(file);
    return document ? document->status + " " + document->updated : document.error().message();
}

TEST_F(TuiKeys, StatusCycleWritesTheFileAndReloads)
{
    add_workstream("001-a", "open");
    add_patch("0002-p", "open");
    TuiState state = loaded(); // 0002-p sorts before 001-a
    // Position 1 of the open list is 001-a.
    state.item_index = 1;
    const std::string today = today_string();

    // Open cycles to completed, and the file records today's date.
    ASSERT_TRUE(handle_key(state, ch('s'), root()));
    EXPECT_EQ(status_of(root() / "workflow/workstreams/001-a/STATUS.md"), "completed " + today);
    EXPECT_EQ(state.message, "Updated workstream 001-a to completed");
    // After the reload 001-a is no longer open, so position 1 is clamped to 0, which is 0002-p.
    ASSERT_NE(selected_item(state), nullptr); // 001-a left the list; the position is clamped
    EXPECT_EQ(selected_item(state)->name, "0002-p");
    // items holds every status, so the completed 001-a is still at index 1 there.
    EXPECT_EQ(state.items[1].status, "completed");

    ASSERT_TRUE(handle_key(state, ch('s'), root()));
    EXPECT_EQ(status_of(root() / "workflow/patches/0002-p.md"), "completed " + today);
    EXPECT_EQ(state.message, "Updated patch 0002-p to completed");
    // No open item is left, so nothing is selected.
    EXPECT_EQ(selected_item(state), nullptr);

    // With nothing selected, s only reloads: it picks up items created outside the UI.
    add_workstream("003-new", "open");
    // The message is kept because nothing was written.
    ASSERT_TRUE(handle_key(state, ch('s'), root()));
    EXPECT_EQ(state.message, "Updated patch 0002-p to completed");
    ASSERT_NE(selected_item(state), nullptr);
    EXPECT_EQ(selected_item(state)->name, "003-new");

    // From completed the cycle goes back to proposed.
    state.status_index = 2;
    state.item_index = 0;
    ASSERT_TRUE(handle_key(state, ch('s'), root()));
    EXPECT_EQ(status_of(root() / "workflow/patches/0002-p.md"), "proposed " + today);
}

TEST_F(TuiKeys, StatusCycleFailures)
{
    add_workstream("001-a", "open");
    add_workstream("002-b", "open");
    TuiState state = loaded();

    // The folder was removed since the load: the resolver's message, and nothing is written.
    fs::remove_all(root() / "workflow/workstreams/001-a");
    // Resolution fails before any write, so the removed folder is not recreated.
    auto gone = cycle_status(state, root());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message(),
              model::resolve_item(root(), "001-a", model::ItemKind::workstream).error().message());
    EXPECT_FALSE(fs::exists(root() / "workflow/workstreams/001-a"));

    // A broken status file elsewhere fails the reload after the change was written.
    const fs::path broken = root() / "workflow/workstreams/003-c/STATUS.md";
    // 003-c is not in the loaded state, so it is first seen by the reload.
    write("workflow/workstreams/003-c/STATUS.md", "no frontmatter\n");
    // The state was not reloaded after the failure, so position 1 is still 002-b.
    state.item_index = 1;
    auto reload = cycle_status(state, root());
    ASSERT_FALSE(reload);
    EXPECT_EQ(reload.error().message(), model::parse_status_file(broken).error().message());
    // The change was written before the reload failed and stays on disk.
    EXPECT_EQ(status_of(root() / "workflow/workstreams/002-b/STATUS.md"), "completed " + today_string());
}

} // namespace
} // namespace vrw::tui
