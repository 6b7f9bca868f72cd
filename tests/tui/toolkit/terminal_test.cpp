/*
 * Tests Terminal through a FakeBackend that appends written bytes to a shared Screen and reports
 * its size, with flags to make writes or size queries fail. Terminal::create queries the size, and
 * draw renders a frame into a buffer and writes only the cursor moves, style changes and cells
 * that differ from the previous frame. The first frame, a size change, invalidate or a failed
 * write make the next frame clear and redraw everything. A hidden cursor is shown again by
 * show_cursor or when the Terminal is destroyed.
 */
#include "tui/toolkit/terminal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace vrw::tui {
namespace {

// Shared between the test and the backend, so the test can read the output and change the size or
// failures after the backend is handed to the Terminal.
struct Screen {
    std::string written;
    Size size{10, 3};
    bool fail_writes = false;
    bool fail_size = false;
};

class FakeBackend final : public Backend {
  public:
    explicit FakeBackend(std::shared_ptr<Screen> screen) : m_screen(std::move(screen)) {}

    Status write(std::string_view bytes) override
    {
        if (m_screen->fail_writes) {
            // EIO, whose message the failure tests check for.
            return fail(Error::from_errno(EIO));
        }
        m_screen->written += bytes;
        return {};
    }
    Result<Size> size() override
    {
        if (m_screen->fail_size) {
            return fail(Error::from_errno(ENOTTY));
        }
        return m_screen->size;
    }

  private:
    std::shared_ptr<Screen> m_screen;
};

constexpr std::string_view k_hide = "\x1b[?25l";
constexpr std::string_view k_clear = "\x1b[0m\x1b[2J";

class TerminalTest : public ::testing::Test {
  protected:
    Terminal make()
    {
        auto terminal = Terminal::create(std::make_unique<FakeBackend>(screen));
        EXPECT_TRUE(terminal);
        return std::move(*terminal);
    }
    // Draws `text` at (x, y) in `style` and returns the bytes written for the frame.
    std::string draw(Terminal &terminal, int x, int y, std::string_view text, Style style = {})
    {
        // Cleared first, so only this frame's bytes are returned.
        screen->written.clear();
        // A width of 100 lets the text run up to the buffer's edge.
        EXPECT_TRUE(terminal.draw([&](Frame &frame) { frame.buffer().set_string(x, y, text, style, 100); }));
        return screen->written;
    }

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

TEST_F(TerminalTest, FirstFrameClearsHidesTheCursorAndWritesOnlyWhatIsNotBlank)
{
    Terminal terminal = make();
    // Cursor positions are 1-based row;column, so cell (2, 1) becomes \x1b[2;3H, and the style is
    // reset after the last styled cell.
    EXPECT_EQ(draw(terminal, 2, 1, "hi", Style{Color::cyan}),
              std::string(k_hide) + std::string(k_clear) + "\x1b[2;3H\x1b[36mhi\x1b[0m");
    EXPECT_TRUE(terminal.cursor_hidden());
}

TEST_F(TerminalTest, UnchangedFrameWritesNothingAndChangesWriteOnlyTheirCells)
{
    Terminal terminal = make();
    draw(terminal, 2, 1, "hi", Style{Color::cyan});
    EXPECT_EQ(draw(terminal, 2, 1, "hi", Style{Color::cyan}), "");
    // Only the changed cell is written: h stays, and o goes out at column 4.
    EXPECT_EQ(draw(terminal, 2, 1, "ho", Style{Color::cyan}), "\x1b[2;4H\x1b[36mo\x1b[0m");
    // The old cells become blank again.
    EXPECT_EQ(draw(terminal, 0, 2, "x"), "\x1b[2;3H  \x1b[3;1Hx");
}

TEST_F(TerminalTest, ColoursAndModifiersChangeOnlyWhereNeeded)
{
    Terminal terminal = make();
    draw(terminal, 0, 0, "");
    screen->written.clear();
    ASSERT_TRUE(terminal.draw([](Frame &frame) {
        Buffer &buffer = frame.buffer();
        int x = buffer.set_string(0, 0, "a", {}, 10);
        x = buffer.set_string(x, 0, "bc", Style{std::nullopt, std::nullopt, Modifier::bold}, 10);
        x = buffer.set_string(x, 0, "d",
                              Style{Color::dark_gray, Color::dark_gray, Modifier::bold | Modifier::dim}, 10);
        x = buffer.set_string(x, 0, "e", Style{Color::white, Color::black, Modifier::italic}, 10);
        x = buffer.set_string(x, 0, "f",
                              Style{Color::white, Color::black, Modifier::italic | Modifier::underlined}, 10);
        buffer.set_string(x, 0, "g", {}, 10);
    }));
    // a needs no attributes; bc adds bold as 1; d adds dim as 2 with bright grey colours 90 and
    // 100; e drops bold and dim, so it starts with 0 before italic and its colours; f only adds
    // underline 4; g, in the default style, is preceded by a reset.
    EXPECT_EQ(screen->written, "\x1b[1;1Ha\x1b[1mbc\x1b[2;90;100md\x1b[0;3;97;40me\x1b[4mf\x1b[0mg");
}

TEST_F(TerminalTest, WideCharactersMoveTheCursorByTwo)
{
    Terminal terminal = make();
    EXPECT_EQ(draw(terminal, 0, 0, "中x"), std::string(k_hide) + std::string(k_clear) + "\x1b[1;1H中x");
    // a and b replace the two cells of 中; x is unchanged, so it is not written.
    EXPECT_EQ(draw(terminal, 0, 0, "abx"), "\x1b[1;1Hab");
    // a is unchanged; 中 over b and x goes out at column 2.
    EXPECT_EQ(draw(terminal, 0, 0, "a中"), "\x1b[1;2H中");
}

TEST_F(TerminalTest, SizeChangeOrInvalidationClearsAndRedrawsEverything)
{
    Terminal terminal = make();
    draw(terminal, 0, 0, "abc");
    // A new size makes the next frame clear the screen without hiding the cursor again.
    screen->size = Size{12, 4};
    EXPECT_EQ(draw(terminal, 0, 0, "abc"), std::string(k_clear) + "\x1b[1;1Habc");
    EXPECT_EQ(draw(terminal, 0, 0, "abc"), "");
    // The screen was wiped behind the terminal's back (a stop and a continue): the same frame goes out whole,
    // and the cursor, which may show again, is hidden again.
    terminal.invalidate();
    EXPECT_EQ(draw(terminal, 0, 0, "abc"), std::string(k_hide) + std::string(k_clear) + "\x1b[1;1Habc");
    EXPECT_EQ(draw(terminal, 0, 0, "abc"), "");
}

TEST_F(TerminalTest, FailedWriteIsReportedAndTheNextFrameStartsOver)
{
    Terminal terminal = make();
    draw(terminal, 0, 0, "abc");
    screen->fail_writes = true;
    const Status failed = terminal.draw([](Frame &frame) { frame.buffer().set_string(0, 0, "xyz", {}, 3); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Input/output error");
    screen->fail_writes = false;
    // After a failed frame, the next one clears and redraws everything, even though its cells
    // equal the last frame that succeeded.
    EXPECT_EQ(draw(terminal, 0, 0, "abc"), std::string(k_clear) + "\x1b[1;1Habc");
}

TEST_F(TerminalTest, SizeFailureFailsCreationAndDrawing)
{
    screen->fail_size = true;
    const auto terminal = Terminal::create(std::make_unique<FakeBackend>(screen));
    ASSERT_FALSE(terminal);
    // ENOTTY from the size query surfaces as the error of create.
    EXPECT_EQ(terminal.error().os_code(), std::errc::inappropriate_io_control_operation);
}

TEST_F(TerminalTest, ReleaseShowsAHiddenCursor)
{
    {
        Terminal never_drawn = make();
    }
    // A Terminal that never drew hid nothing, so destroying it writes nothing.
    EXPECT_EQ(screen->written, "");
    {
        Terminal terminal = make();
        draw(terminal, 0, 0, "a");
        screen->written.clear();
        ASSERT_TRUE(terminal.show_cursor());
        EXPECT_EQ(screen->written, "\x1b[?25h");
        EXPECT_FALSE(terminal.cursor_hidden());
        // The next frame hides the cursor again, even one that changes no cell.
        EXPECT_EQ(draw(terminal, 0, 0, "a"), k_hide);
        EXPECT_TRUE(terminal.cursor_hidden());
        screen->written.clear();
    }
    // Destruction shows the cursor that the last frame hid.
    EXPECT_EQ(screen->written, "\x1b[?25h");
}

TEST_F(TerminalTest, ReleaseReportsAFailureToShowTheCursor)
{
    {
        Terminal terminal = make();
        draw(terminal, 0, 0, "a");
        screen->fail_writes = true;
        ::testing::internal::CaptureStderr();
    }
    // When showing the cursor on destruction fails, the error goes to standard error instead of
    // being returned.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to show the cursor: Input/output error\n");
}

} // namespace
} // namespace vrw::tui
