#include "tui/toolkit/signal_restore.hpp"

#include "tui/toolkit/control.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace vrw::tui {

namespace {

// What the handler restores. Written before the handlers are installed, only read by them.
struct RestoreTarget {
    int input_fd = -1;
    termios saved{};
    int output_fd = -1;
};

RestoreTarget g_target;
std::atomic<bool> g_guard_active{false};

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

extern "C" void on_terminating_signal(int signal)
{
    tcsetattr(g_target.input_fd, TCSANOW, &g_target.saved);
    write_in_handler(g_target.output_fd, k_leave_alternate_screen);
    write_in_handler(g_target.output_fd, k_show_cursor);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal, &default_action, nullptr);
    // The signal is blocked while its handler runs: raised again, it takes its default action as soon as the
    // handler returns.
    raise(signal);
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
    g_target = RestoreTarget{input_fd, saved, output_fd};
    struct sigaction action {};
    action.sa_handler = on_terminating_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : k_terminating_signals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (std::size_t i = 0; i < k_terminating_signals.size(); ++i) {
        const int signal = k_terminating_signals[i];
        // An ignored signal (SIGHUP under nohup, say) was meant not to end the program; it still does not.
        if (sigaction(signal, nullptr, &m_previous[i]) != 0 || is_ignored(m_previous[i])) {
            continue;
        }
        m_installed[i] = sigaction(signal, &action, nullptr) == 0;
    }
}

SignalRestore::~SignalRestore()
{
    if (!m_active) {
        return;
    }
    for (std::size_t i = 0; i < k_terminating_signals.size(); ++i) {
        if (m_installed[i]) {
            sigaction(k_terminating_signals[i], &m_previous[i], nullptr);
        }
    }
    g_guard_active.store(false);
}

} // namespace vrw::tui
