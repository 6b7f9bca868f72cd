#pragma once

// The `ui` command: the full-screen browser of workstreams and patches, its event loop and its keys.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "tui/state.hpp"
#include "tui/toolkit/keys.hpp"

namespace vrw::tui {

// What the loop does after a key.
enum class KeyOutcome { keep_running, quit };

// Acts on one key press: Tab and Shift+Tab move the focus, q and Esc (without Control) quit, every other key
// goes to the focused pane. Fails only when the status cycle (s in Tracked Items) fails.
Result<KeyOutcome> handle_key(TuiState &state, const KeyEvent &key, const fs::path &root);

// The s key: moves the selected item's status file on to the next status, dated today, and says so in
// `message`; then reloads the list (with nothing selected, only that). The file is read again and resolved
// by the item's name, so the change applies to what is on disk now. Fails with the message of the failing
// resolve, read, write or reload.
Status cycle_status(TuiState &state, const fs::path &root);

// Runs the UI on the terminal of standard input and output until a quit key or an error, then restores the
// terminal: raw mode off, bracketed paste off, alternate screen left, cursor shown. While it runs, the
// alternate screen and bracketed paste are on, and pasted text is dropped unread. Fails with "Failed to
// enable raw terminal mode", "Failed to enter alternate screen" or "Failed to initialize terminal" when
// setting up fails, with the first load's or a status change's own message, with the bare operating-system
// error of drawing or reading input, or, winning over all of these, with "Failed to disable raw terminal
// mode", "Failed to leave alternate screen" or "Failed to restore cursor" when restoring fails.
Status run_ui(const fs::path &root);

} // namespace vrw::tui
