#pragma once

// Putting the terminal back when a signal ends the program while the terminal UI holds it.

#include <termios.h>

#include <array>
#include <csignal>

namespace vrw::tui {

// The signals sent from outside that end the program (raw mode keeps the keyboard from sending them).
inline constexpr std::array<int, 4> k_terminating_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While it lives, each of `k_terminating_signals` puts the terminal back before it ends the program: its
// handler sets the terminal behind `input_fd` back to `saved` (raw mode off), writes to `output_fd` the
// sequences that leave the alternate screen and show the cursor, and raises the signal again with its default
// action. The handler does only async-signal-safe work (`tcsetattr`, `write`, `sigaction`, `raise`), and the
// four signals wait while it runs. A signal that is ignored when the guard is made stays ignored. Destruction
// puts back the handlers that were there before. One guard is active at a time: a guard made while another
// lives installs nothing. The descriptors are not owned.
class SignalRestore {
  public:
    SignalRestore(int input_fd, const termios &saved, int output_fd);
    ~SignalRestore();
    SignalRestore(const SignalRestore &) = delete;
    SignalRestore &operator=(const SignalRestore &) = delete;

  private:
    bool m_active = false;
    std::array<bool, k_terminating_signals.size()> m_installed{};
    std::array<struct sigaction, k_terminating_signals.size()> m_previous{};
};

} // namespace vrw::tui
