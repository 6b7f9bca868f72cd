#pragma once

// Putting the terminal back when a signal ends or stops the program while the terminal UI holds it, and
// taking it again when the program continues.

#include <termios.h>

#include <array>
#include <csignal>

namespace vrw::tui {

// The signals sent from outside that end the program (raw mode keeps the keyboard from sending them).
inline constexpr std::array<int, 4> k_terminating_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The signals that stop the program and continue it: a shell's suspend (`kill -TSTP`), then `fg`.
inline constexpr std::array<int, 2> k_job_control_signals = {SIGTSTP, SIGCONT};

// While it lives, the terminal is put back before the program ends or stops by a signal, and taken again
// when it continues:
// - each of `k_terminating_signals`: sets the terminal behind `input_fd` back to `saved` (raw mode off),
//   writes to `output_fd` the sequences that switch bracketed paste off, leave the alternate screen
//   (`k_leave_ui_modes`) and show the cursor, and raises the signal again with its default action;
// - SIGTSTP: puts the terminal back the same way, then stops the program with SIGTSTP's default action;
// - SIGCONT, and a SIGTSTP that could not stop the program (its process group is orphaned): sets the terminal
//   back to the settings it had when the guard was made (raw mode), enters the alternate screen and switches
//   bracketed paste on again (`k_enter_ui_modes`), marks the screen for a whole redraw (`take_continued`) and
//   raises SIGWINCH, since the window may have changed size meanwhile and the kernel told only the shell; a
//   reader of resize events then wakes at once.
// The handlers do only async-signal-safe work (`tcsetattr`, `write`, `sigaction`, `sigprocmask`,
// `sigpending`, `raise`), and the six signals wait while one of them runs. A signal that is ignored when the
// guard is made stays ignored (SIGCONT, which continues the program all the same, excepted). Destruction puts
// back the handlers that were there before. One guard is active at a time: a guard made while another lives
// installs nothing. The descriptors are not owned.
class SignalRestore {
  public:
    SignalRestore(int input_fd, const termios &saved, int output_fd);
    ~SignalRestore();
    SignalRestore(const SignalRestore &) = delete;
    SignalRestore &operator=(const SignalRestore &) = delete;

    // True once after the terminal was taken again on continuing: what the screen showed is gone, so the
    // next frame must be written whole.
    bool take_continued();
    // The terminal is being handed back for good: from now on continuing no longer takes it again (a stop
    // still puts it back first).
    void release();

  private:
    static constexpr std::size_t k_signal_count = k_terminating_signals.size() + k_job_control_signals.size();

    bool m_active = false;
    std::array<bool, k_signal_count> m_installed{};
    std::array<struct sigaction, k_signal_count> m_previous{};
};

} // namespace vrw::tui
