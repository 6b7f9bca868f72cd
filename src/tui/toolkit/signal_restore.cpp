#include "tui/toolkit/signal_restore.hpp"

#include "tui/toolkit/control.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace vrw::tui {

namespace {

// What the handlers restore and take again. Written before the handlers are installed, only read by them.
struct RestoreTarget {
    int input_fd = -1;
    termios saved{};
    termios taken{};
    int output_fd = -1;
};

RestoreTarget g_target;
std::atomic<bool> g_guard_active{false};
// Whether continuing takes the terminal again; false once the UI hands it back.
std::atomic<bool> g_take_on_continue{false};
// Set when the terminal was taken again, until the UI asks.
std::atomic<bool> g_continued{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers need lock-free flags");

// The terminating signals first, then SIGTSTP and SIGCONT.
constexpr std::array<int, k_terminating_signals.size() + k_job_control_signals.size()> k_guarded_signals = {
    k_terminating_signals[0], k_terminating_signals[1], k_terminating_signals[2],
    k_terminating_signals[3], k_job_control_signals[0], k_job_control_signals[1]};

// Like `write_all`, whose error value a signal handler cannot build; a failure is simply the end.
void write_in_handler(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void hand_back_terminal()
{
    tcsetattr(g_target.input_fd, TCSANOW, &g_target.saved);
    write_in_handler(g_target.output_fd, k_leave_ui_modes);
    write_in_handler(g_target.output_fd, k_show_cursor);
}

void take_terminal_again()
{
    if (!g_take_on_continue.load()) {
        return;
    }
    tcsetattr(g_target.input_fd, TCSANOW, &g_target.taken);
    write_in_handler(g_target.output_fd, k_enter_ui_modes);
    g_continued.store(true);
    raise(SIGWINCH);
}

extern "C" void on_terminating_signal(int signal)
{
    hand_back_terminal();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal, &default_action, nullptr);
    // The signal is blocked while its handler runs: raised again, it takes its default action as soon as the
    // handler returns.
    raise(signal);
}

extern "C" void on_stop_signal(int)
{
    const int saved_errno = errno;
    hand_back_terminal();
    // Stop here, by SIGTSTP's default action, unblocked for the moment. SIGCONT stays blocked, so its handler
    // runs once this one has returned.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    struct sigaction this_handler {};
    sigaction(SIGTSTP, &default_action, &this_handler);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t blocked;
    sigprocmask(SIG_UNBLOCK, &stop, &blocked);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    sigaction(SIGTSTP, &this_handler, nullptr);
    // The kernel drops a stop signal for an orphaned process group: nothing stopped and no SIGCONT comes,
    // so the terminal is taken again here.
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 0) {
        take_terminal_again();
    }
    errno = saved_errno;
}

extern "C" void on_continue_signal(int)
{
    const int saved_errno = errno;
    take_terminal_again();
    errno = saved_errno;
}

bool is_ignored(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

} // namespace

SignalRestore::SignalRestore(int input_fd, const termios &saved, int output_fd)
{
    bool expected = false;
    if (!g_guard_active.compare_exchange_strong(expected, true)) {
        return;
    }
    m_active = true;
    g_target = RestoreTarget{input_fd, saved, saved, output_fd};
    // Without the settings in force now there is nothing to take again, so a stop is left to its default.
    const bool can_take_again = tcgetattr(input_fd, &g_target.taken) == 0;
    g_take_on_continue.store(can_take_again);
    g_continued.store(false);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (const int signal : k_guarded_signals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (std::size_t i = 0; i < k_guarded_signals.size(); ++i) {
        const int signal = k_guarded_signals[i];
        const bool terminating = i < k_terminating_signals.size();
        if (!terminating && !can_take_again) {
            continue;
        }
        // An ignored signal (SIGHUP under nohup, say) was meant not to end or stop the program; it still does
        // not. SIGCONT continues a stopped program whether it is ignored or not, so it is always watched.
        if (sigaction(signal, nullptr, &m_previous[i]) != 0 ||
            (signal != SIGCONT && is_ignored(m_previous[i]))) {
            continue;
        }
        action.sa_handler = terminating         ? on_terminating_signal
                            : signal == SIGTSTP ? on_stop_signal
                                                : on_continue_signal;
        // A stop and a continue interrupt the program without ending it: what they interrupt goes on.
        action.sa_flags = terminating ? 0 : SA_RESTART;
        m_installed[i] = sigaction(signal, &action, nullptr) == 0;
    }
}

SignalRestore::~SignalRestore()
{
    if (!m_active) {
        return;
    }
    for (std::size_t i = 0; i < k_guarded_signals.size(); ++i) {
        if (m_installed[i]) {
            sigaction(k_guarded_signals[i], &m_previous[i], nullptr);
        }
    }
    g_take_on_continue.store(false);
    g_guard_active.store(false);
}

bool SignalRestore::take_continued()
{
    return m_active && g_continued.exchange(false);
}

void SignalRestore::release()
{
    if (m_active) {
        g_take_on_continue.store(false);
    }
}

} // namespace vrw::tui
