#pragma once

// Terminal control: raw mode through termios, and the escape sequences that switch screens and the cursor.

#include "platform/error.hpp"

#include <termios.h>

#include <string_view>

namespace vrw::tui {

// Escape sequences written to the terminal's output.
inline constexpr std::string_view k_enter_alternate_screen = "\x1b[?1049h";
inline constexpr std::string_view k_leave_alternate_screen = "\x1b[?1049l";
inline constexpr std::string_view k_hide_cursor = "\x1b[?25l";
inline constexpr std::string_view k_show_cursor = "\x1b[?25h";
inline constexpr std::string_view k_clear_screen = "\x1b[2J";
inline constexpr std::string_view k_enable_bracketed_paste = "\x1b[?2004h";
inline constexpr std::string_view k_disable_bracketed_paste = "\x1b[?2004l";

// What the UI writes when it takes the screen and when it hands it back: the alternate screen, and bracketed
// paste, under which the terminal marks pasted text so that it is not taken for keys (`KeyDecoder`).
inline constexpr std::string_view k_enter_ui_modes = "\x1b[?1049h\x1b[?2004h";
inline constexpr std::string_view k_leave_ui_modes = "\x1b[?2004l\x1b[?1049l";
static_assert(k_enter_ui_modes.starts_with(k_enter_alternate_screen) &&
              k_enter_ui_modes.ends_with(k_enable_bracketed_paste));
static_assert(k_leave_ui_modes.starts_with(k_disable_bracketed_paste) &&
              k_leave_ui_modes.ends_with(k_leave_alternate_screen));

// Raw mode of the terminal behind one file descriptor: input byte by byte, unechoed and unprocessed (no line
// editing, no signals from Control+C, no CR-to-LF), output unprocessed. `enable` remembers the settings it
// found and `disable` puts them back. The descriptor is not owned. Nothing happens on destruction: the caller
// decides when the terminal is restored.
class RawMode {
  public:
    explicit RawMode(int fd) : m_fd(fd) {}

    // Switches raw mode on; does nothing when it is already on. Fails with the operating system's error (for
    // example when the descriptor is not a terminal).
    Status enable();
    // Puts back the settings found by `enable`; does nothing when raw mode is off.
    Status disable();
    bool enabled() const { return m_enabled; }
    // The settings found by `enable`, which `disable` puts back.
    const termios &saved() const { return m_saved; }

  private:
    int m_fd;
    bool m_enabled = false;
    termios m_saved{};
};

} // namespace vrw::tui
