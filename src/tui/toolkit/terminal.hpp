#pragma once

// The full-screen terminal: frames are drawn into a buffer, and only the cells that changed since the last
// frame are written out.

#include "platform/error.hpp"
#include "tui/toolkit/buffer.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vrw::tui {

// A terminal size in columns and rows.
struct Size {
    int width = 0;
    int height = 0;

    bool operator==(const Size &) const = default;
};

// Where a `Terminal` writes its bytes and how it learns the screen's size. Tests put their own in place to
// capture the output.
class Backend {
  public:
    virtual ~Backend() = default;
    // Writes all of `bytes` at once, unbuffered, so nothing waits for a flush.
    virtual Status write(std::string_view bytes) = 0;
    // The current size of the screen.
    virtual Result<Size> size() = 0;
};

// A backend over a terminal's file descriptor (not owned), usually standard output.
class FdBackend final : public Backend {
  public:
    explicit FdBackend(int fd) : m_fd(fd) {}

    // Retries interrupted and short writes; fails with the operating system's error.
    Status write(std::string_view bytes) override;
    // The window size the terminal reports (TIOCGWINSZ); fails with the operating system's error, for example
    // when the descriptor is not a terminal.
    Result<Size> size() override;

  private:
    int m_fd;
};

// What a draw callback draws into: a buffer as large as the whole screen.
class Frame {
  public:
    explicit Frame(Buffer &buffer) : m_buffer(buffer) {}

    // The whole screen, with its top left corner at (0, 0).
    Rect area() const { return m_buffer.area(); }
    Buffer &buffer() { return m_buffer; }

  private:
    Buffer &m_buffer;
};

// A full-screen terminal with a double buffer. Each `draw` renders a complete frame into a blank buffer and
// writes, in one write, only the cells that differ from the previous frame: the cursor is moved only where
// the next changed cell is not where the last one left it, and colours and modifiers are set only where they
// change (and reset to the defaults at the end of the frame). A frame that changes nothing writes no bytes.
//
// Release (destruction) shows the cursor again when it is still hidden; if that fails it writes
// "Failed to show the cursor: {error}" and a line feed to standard error.
class Terminal {
  public:
    // A terminal writing to `backend`. Fails with the backend's error when the size cannot be read.
    static Result<Terminal> create(std::unique_ptr<Backend> backend);

    Terminal(Terminal &&other) noexcept = default;
    Terminal &operator=(Terminal &&) = delete;
    ~Terminal();

    // Measures the screen, calls `render` with a frame of that size, writes the changed cells and hides the
    // cursor (written only while it is not hidden yet). When the size differs from the previous frame's, or
    // the previous write failed, the screen is cleared first and the whole frame written. Fails with the
    // backend's error; the frame then counts as not shown.
    Status draw(const std::function<void(Frame &)> &render);
    // Forgets what the screen shows (it was cleared, or another program wrote on it): the next draw clears
    // it, writes the whole frame and hides the cursor again.
    void invalidate()
    {
        m_redraw = true;
        m_cursor_hidden = false;
    }
    Status show_cursor();
    bool cursor_hidden() const { return m_cursor_hidden; }
    // The output, for bytes the terminal does not write itself (such as leaving the alternate screen).
    Backend &backend() { return *m_backend; }

  private:
    explicit Terminal(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

    std::unique_ptr<Backend> m_backend;
    Buffer m_previous;
    Buffer m_current;
    bool m_cursor_hidden = false;
    bool m_redraw = true;
};

} // namespace vrw::tui
