/*
 * Tests RawMode against a pseudo-terminal and a pipe. On a terminal, enable clears canonical
 * input, echo, signal keys, CR-to-NL input mapping and output processing, and disable puts the
 * first saved settings back. On a descriptor that is not a terminal, enable fails with the ENOTTY
 * error.
 */
#include "tui/toolkit/control.hpp"
#include "tui/toolkit/pseudo_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vrw::tui {
namespace {

using test::PseudoTerminal;

TEST(RawMode, SwitchesTheTerminalToRawAndBack)
{
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal(), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.terminal(), &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    RawMode raw(pty.terminal());
    ASSERT_TRUE(raw.enable());
    ASSERT_TRUE(raw.enable()); // already on: the saved settings stay the original ones
    EXPECT_TRUE(raw.enabled());
    termios during{};
    ASSERT_EQ(tcgetattr(pty.terminal(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & ICRNL, 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);

    // Disabling restores the lflag, iflag and oflag taken before the first enable, not the raw
    // ones seen by the repeated enable.
    ASSERT_TRUE(raw.disable());
    EXPECT_FALSE(raw.enabled());
    termios after{};
    ASSERT_EQ(tcgetattr(pty.terminal(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // A second disable, with raw mode already off, still reports success.
    EXPECT_TRUE(raw.disable());
}

TEST(RawMode, FailsOnWhatIsNotATerminal)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    RawMode raw(fds[0]);
    const Status status = raw.enable();
    ASSERT_FALSE(status);
    // inappropriate_io_control_operation is the std::errc for ENOTTY, which terminal attribute
    // calls give on a pipe.
    EXPECT_EQ(status.error().os_code(), std::errc::inappropriate_io_control_operation);
    EXPECT_FALSE(raw.enabled());
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
} // namespace vrw::tui
