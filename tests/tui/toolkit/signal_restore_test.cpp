#include "tui/toolkit/control.hpp"
#include "tui/toolkit/pseudo_terminal.hpp"
#include "tui/toolkit/signal_restore.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vrw::tui {
namespace {

using test::PseudoTerminal;

// What the terminal side received so far, read from the controller.
std::string written_to(const PseudoTerminal &pty)
{
    std::string out;
    pollfd ready{pty.controller(), POLLIN, 0};
    while (::poll(&ready, 1, 200) == 1) {
        char bytes[256];
        const ssize_t count = ::read(pty.controller(), bytes, sizeof bytes);
        if (count <= 0) {
            break;
        }
        out.append(bytes, static_cast<std::size_t>(count));
    }
    return out;
}

sighandler_t handler_of(int signal)
{
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Switches the terminal `fd` to raw mode, guards it and raises `signal`, which should end the process.
void raise_in_raw_mode(int fd, int signal)
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    RawMode raw(fd);
    if (raw.enable()) {
        const SignalRestore guard(fd, raw.saved(), fd);
        std::raise(signal);
    }
    std::_Exit(0);
}

TEST(SignalRestoreDeathTest, RestoresTheTerminalThenEndsWithTheSignal)
{
    // The child must share this process's pseudo-terminal, so it is forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const int signal : k_terminating_signals) {
        SCOPED_TRACE(signal);
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal(), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(pty.terminal(), &before), 0);
        EXPECT_EXIT(raise_in_raw_mode(pty.terminal(), signal), ::testing::KilledBySignal(signal), "");
        termios after{};
        ASSERT_EQ(tcgetattr(pty.terminal(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(written_to(pty), std::string(k_leave_ui_modes) + std::string(k_show_cursor));
    }
}

TEST(SignalRestore, PutsThePreviousHandlersBackAndLeavesIgnoredSignalsIgnored)
{
    PseudoTerminal pty;
    termios settings{};
    ASSERT_EQ(tcgetattr(pty.terminal(), &settings), 0);
    std::vector<int> signals(k_terminating_signals.begin(), k_terminating_signals.end());
    signals.insert(signals.end(), k_job_control_signals.begin(), k_job_control_signals.end());
    // SIGHUP and SIGCONT ignored, the others as the test runner has them.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction hangup_before {};
    struct sigaction continue_before {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &hangup_before), 0);
    ASSERT_EQ(sigaction(SIGCONT, &ignore, &continue_before), 0);
    std::vector<sighandler_t> before;
    for (const int signal : signals) {
        before.push_back(handler_of(signal));
    }
    {
        SignalRestore guard(pty.terminal(), settings, pty.terminal());
        const sighandler_t installed = handler_of(SIGINT);
        EXPECT_NE(installed, before[0]);
        EXPECT_EQ(handler_of(SIGTERM), installed);
        EXPECT_EQ(handler_of(SIGQUIT), installed);
        EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
        // A stop and a continue have handlers of their own; SIGCONT continues the program even when ignored,
        // so it is watched all the same.
        EXPECT_NE(handler_of(SIGTSTP), SIG_DFL);
        EXPECT_NE(handler_of(SIGTSTP), installed);
        EXPECT_NE(handler_of(SIGCONT), SIG_IGN);
        EXPECT_FALSE(guard.take_continued());
    }
    for (std::size_t i = 0; i < signals.size(); ++i) {
        EXPECT_EQ(handler_of(signals[i]), before[i]) << signals[i];
    }
    sigaction(SIGHUP, &hangup_before, nullptr);
    sigaction(SIGCONT, &continue_before, nullptr);
}

} // namespace
} // namespace vrw::tui
