#pragma once

// Waiting for and reading terminal events: key presses from the input, and changes of the window size.

#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "tui/toolkit/keys.hpp"

#include <chrono>
#include <csignal>
#include <deque>
#include <vector>

namespace vrw::tui {

struct Event {
    enum class Type {
        key,
        resize, // the window changed size; measure it again
    };
    Type type = Type::key;
    KeyEvent key; // for `Type::key`
};

// Reads events from a terminal input descriptor (not owned) in raw mode. Input bytes are decoded by a
// `KeyDecoder`, so pasted text gives no keys; an escape sequence cut off by the end of a read waits up to
// `sequence_wait` (25 ms unless a test asks for more) for its remaining bytes and is dropped if they do not
// come, except a lone ESC, which is then the Esc key. Window size changes arrive as
// `resize` events through SIGWINCH: the reader that is created while no other one lives installs a handler
// for it and puts the previous handler back when it is destroyed; a reader that cannot (another reader lives,
// or no pipe can be made) reports no resize events.
class EventReader {
  public:
    explicit EventReader(int input_fd,
                         std::chrono::milliseconds sequence_wait = std::chrono::milliseconds(25));
    ~EventReader();
    EventReader(const EventReader &) = delete;
    EventReader &operator=(const EventReader &) = delete;

    // Waits up to `timeout` for an event. True when `read` has one ready, false when the time ran out. Fails
    // with the operating system's error; the end of the input fails as an input/output error (EIO).
    Result<bool> poll(std::chrono::milliseconds timeout);
    // The next event, waiting as long as it takes. Fails as `poll` does.
    Result<Event> read();

  private:
    // Moves the keys in `m_keys` to `m_events`.
    void take_keys();
    Status read_input();

    int m_fd;
    int m_sequence_wait_ms;
    Fd m_resize_read;
    Fd m_resize_write;
    struct sigaction m_previous_action {};
    KeyDecoder m_decoder;
    std::vector<KeyEvent> m_keys; // decoded and not yet moved to `m_events`
    std::deque<Event> m_events;
};

} // namespace vrw::tui
