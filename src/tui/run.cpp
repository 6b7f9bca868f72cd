#include "tui/run.hpp"

#include "model/items.hpp"
#include "model/status_document.hpp"
#include "model/status_update.hpp"
#include "platform/error_context.hpp"
#include "platform/work_tree.hpp"
#include "tui/render.hpp"
#include "tui/toolkit/control.hpp"
#include "tui/toolkit/events.hpp"
#include "tui/toolkit/signal_restore.hpp"
#include "tui/toolkit/terminal.hpp"

#include <unistd.h>

#include <chrono>
#include <limits>
#include <memory>

namespace vrw::tui {

namespace {

// What failed when the terminal was set up or put back.
constexpr std::string_view k_failed_to_enable_raw_mode = "Failed to enable raw terminal mode";
constexpr std::string_view k_failed_to_enter_alternate_screen = "Failed to enter alternate screen";
constexpr std::string_view k_failed_to_initialize_terminal = "Failed to initialize terminal";
constexpr std::string_view k_failed_to_disable_raw_mode = "Failed to disable raw terminal mode";
constexpr std::string_view k_failed_to_leave_alternate_screen = "Failed to leave alternate screen";
constexpr std::string_view k_failed_to_restore_cursor = "Failed to restore cursor";

// With no key within this time the loop draws again, so the Preview follows its document on disk.
constexpr std::chrono::milliseconds k_event_wait{200};

bool is_key(const KeyEvent &key, KeyCode code)
{
    return key.code == code;
}

bool is_char(const KeyEvent &key, char32_t character)
{
    return key.code == KeyCode::character && key.character == character;
}

FocusedPane next_pane(FocusedPane pane)
{
    switch (pane) {
    case FocusedPane::statuses:
        return FocusedPane::tracked_items;
    case FocusedPane::tracked_items:
        return FocusedPane::preview;
    case FocusedPane::preview:
        break;
    }
    return FocusedPane::statuses;
}

FocusedPane previous_pane(FocusedPane pane)
{
    switch (pane) {
    case FocusedPane::statuses:
        return FocusedPane::preview;
    case FocusedPane::tracked_items:
        return FocusedPane::statuses;
    case FocusedPane::preview:
        break;
    }
    return FocusedPane::tracked_items;
}

// A new status filter starts at the top of its list.
void select_status(TuiState &state, std::size_t index)
{
    state.status_index = index % model::k_valid_statuses.size();
    state.item_index = 0;
    state.artifact_index = 0;
    state.scroll = 0;
}

void statuses_key(TuiState &state, const KeyEvent &key)
{
    if (is_key(key, KeyCode::enter) || is_key(key, KeyCode::right)) {
        state.focus = FocusedPane::tracked_items;
    } else if (is_key(key, KeyCode::up) || is_char(key, U'k')) {
        select_status(state, state.status_index + model::k_valid_statuses.size() - 1);
    } else if (is_key(key, KeyCode::down) || is_char(key, U'j')) {
        select_status(state, state.status_index + 1);
    }
}

Status tracked_items_key(TuiState &state, const KeyEvent &key, const fs::path &root)
{
    if (is_key(key, KeyCode::enter) || is_key(key, KeyCode::right) || is_char(key, U'l')) {
        state.focus = FocusedPane::preview;
    } else if (is_key(key, KeyCode::left) || is_char(key, U'h')) {
        state.focus = FocusedPane::statuses;
    } else if (is_key(key, KeyCode::up) || is_char(key, U'k')) {
        select_previous_item(state);
    } else if (is_key(key, KeyCode::down) || is_char(key, U'j')) {
        select_next_item(state);
    } else if (is_char(key, U's')) {
        return cycle_status(state, root);
    }
    return {};
}

void preview_key(TuiState &state, const KeyEvent &key)
{
    if (is_key(key, KeyCode::left) || is_char(key, U'h')) {
        select_previous_artifact(state);
    } else if (is_key(key, KeyCode::right) || is_char(key, U'l')) {
        select_next_artifact(state);
    } else if (is_key(key, KeyCode::up) || is_char(key, U'k')) {
        state.scroll = state.scroll == 0 ? 0 : state.scroll - 1;
    } else if (is_key(key, KeyCode::down) || is_char(key, U'j')) {
        state.scroll =
            state.scroll == std::numeric_limits<std::uint16_t>::max() ? state.scroll : state.scroll + 1;
    } else if (is_key(key, KeyCode::esc)) {
        // Plain Esc quits before it gets here; this is Control+Esc.
        state.focus = FocusedPane::tracked_items;
    }
}

// Draws, waits and handles keys until a quit key or an error. The errors of drawing and reading input are the
// terminal's own, passed on bare.
Status event_loop(Terminal &terminal, SignalRestore &signals, const fs::path &root)
{
    auto items = load_tracked_items(root);
    VRW_TRY(items);
    TuiState state;
    state.items = std::move(*items);
    EventReader events(STDIN_FILENO);
    PreviewCache preview;
    const auto draw = [&state, &preview](Frame &frame) { draw_ui(frame, state, preview); };
    for (;;) {
        // Back from a stop, the alternate screen was entered afresh: the last frame is gone.
        if (signals.take_continued()) {
            terminal.invalidate();
        }
        VRW_TRY(terminal.draw(draw));
        auto ready = events.poll(k_event_wait);
        VRW_TRY(ready);
        if (!*ready) {
            continue;
        }
        auto event = events.read();
        VRW_TRY(event);
        // A resize needs nothing more than the draw that follows, which measures the terminal again.
        if (event->type != Event::Type::key || event->key.kind != KeyKind::press) {
            continue;
        }
        auto outcome = handle_key(state, event->key, root);
        VRW_TRY(outcome);
        if (*outcome == KeyOutcome::quit) {
            return {};
        }
    }
}

// Undoes the set-up steps that were made, in order: raw mode off, then, when `screen` is given, the alternate
// screen left and bracketed paste switched off through it, then, when `terminal` is given, the cursor shown.
// The first failing step ends the restore, and its error replaces `outcome`. A stop from here on no longer
// takes the terminal again when the program continues.
Status restore_terminal(RawMode &raw_mode, SignalRestore &signals, Backend *screen, Terminal *terminal,
                        Status outcome)
{
    signals.release();
    if (auto disabled = raw_mode.disable(); !disabled) {
        return context::fixed(std::move(disabled), k_failed_to_disable_raw_mode);
    }
    if (screen != nullptr) {
        if (auto left = screen->write(k_leave_ui_modes); !left) {
            return context::fixed(std::move(left), k_failed_to_leave_alternate_screen);
        }
    }
    if (terminal != nullptr) {
        if (auto shown = terminal->show_cursor(); !shown) {
            return context::fixed(std::move(shown), k_failed_to_restore_cursor);
        }
    }
    return outcome;
}

} // namespace

Result<KeyOutcome> handle_key(TuiState &state, const KeyEvent &key, const fs::path &root)
{
    const bool control = has_modifier(key.modifiers, KeyModifiers::control);
    if (is_key(key, KeyCode::tab)) {
        state.focus = next_pane(state.focus);
        return KeyOutcome::keep_running;
    }
    if (is_key(key, KeyCode::back_tab)) {
        state.focus = previous_pane(state.focus);
        return KeyOutcome::keep_running;
    }
    if (!control && (is_char(key, U'q') || is_key(key, KeyCode::esc))) {
        return KeyOutcome::quit;
    }
    switch (state.focus) {
    case FocusedPane::statuses:
        statuses_key(state, key);
        break;
    case FocusedPane::tracked_items:
        VRW_TRY(tracked_items_key(state, key, root));
        break;
    case FocusedPane::preview:
        preview_key(state, key);
        break;
    }
    return KeyOutcome::keep_running;
}

Status cycle_status(TuiState &state, const fs::path &root)
{
    if (const TrackedItem *item = selected_item(state)) {
        const std::string_view status = next_status(item->status);
        auto path = model::resolve_item(root, item->name, item->kind);
        VRW_TRY(path);
        const fs::path status_path = model::status_file_path(item->kind, *path);
        auto tree = context::failed_to_read(WorkTree::at(root), status_path);
        VRW_TRY(tree);
        // The change is made to the file's current content, not to the loaded copy.
        auto written =
            model::update_status_file(*tree, status_path, [&](model::StatusDocument &document) -> Status {
                VRW_TRY(model::set_status(document, status));
                model::touch_updated(document);
                return Status{};
            });
        VRW_TRY(written);
        state.message = "Updated " + std::string(model::kind_word(item->kind)) + " " + item->name + " to " +
                        std::string(status);
    }
    auto items = load_tracked_items(root);
    VRW_TRY(items);
    replace_items(state, std::move(*items));
    return {};
}

Status run_ui(const fs::path &root)
{
    RawMode raw_mode(STDIN_FILENO);
    if (auto enabled = raw_mode.enable(); !enabled) {
        return context::fixed(std::move(enabled), k_failed_to_enable_raw_mode);
    }
    // Until run_ui returns, a signal that ends or stops the program puts the terminal back first, and
    // continuing takes it again.
    SignalRestore signals(STDIN_FILENO, raw_mode.saved(), STDOUT_FILENO);
    FdBackend screen(STDOUT_FILENO);
    if (auto entered = screen.write(k_enter_ui_modes); !entered) {
        return restore_terminal(raw_mode, signals, nullptr, nullptr,
                                context::fixed(std::move(entered), k_failed_to_enter_alternate_screen));
    }
    auto terminal = context::fixed(Terminal::create(std::make_unique<FdBackend>(STDOUT_FILENO)),
                                   k_failed_to_initialize_terminal);
    if (!terminal) {
        return restore_terminal(raw_mode, signals, &screen, nullptr, fail(std::move(terminal.error())));
    }
    Status outcome = event_loop(*terminal, signals, root);
    // The terminal object is released after this, when `terminal` goes out of scope.
    return restore_terminal(raw_mode, signals, &terminal->backend(), &*terminal, std::move(outcome));
}

} // namespace vrw::tui
