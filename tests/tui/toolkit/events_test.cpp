/*
 * Tests EventReader on a pipe that stands in for terminal input: poll says whether an event is
 * ready within a timeout, and read returns the next event, with all keys of one read queued and
 * handed out one by one. A cut-off escape sequence waits for its rest within the reader's wait,
 * which is the optional second constructor argument. A lone ESC becomes Esc only once that wait
 * passes, bracketed paste yields no keys, end of input is an EIO error, and SIGWINCH gives one
 * resize event while the reader lives.
 */
#include "tui/toolkit/events.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <thread>

namespace vrw::tui {
namespace {

using std::chrono::milliseconds;

// Owns both ends of a pipe; the writer can be closed early to produce end of input, and -1 marks
// it closed so the destructor closes it only once.
class Pipe {
  public:
    Pipe() { EXPECT_EQ(pipe2(m_fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        ::close(m_fds[0]);
        close_writer();
    }
    int reader() const { return m_fds[0]; }
    void send(std::string_view bytes) const
    {
        // ASSERT_* may only be used in a void function; a short write fails the test here.
        ASSERT_EQ(::write(m_fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_writer()
    {
        if (m_fds[1] >= 0) {
            ::close(m_fds[1]);
            m_fds[1] = -1;
        }
    }

  private:
    int m_fds[2] = {-1, -1};
};

// Reader wait for tests where a second thread sends the rest of a sequence, long enough to absorb
// scheduling delays.
constexpr milliseconds k_long_wait(2000);

// Reads one event and expects a key; on an error or a non-key event it returns KeyCode::other, so
// the caller's comparison fails instead of the error being dereferenced.
KeyCode next_code(EventReader &reader)
{
    const Result<Event> event = reader.read();
    EXPECT_TRUE(event && event->type == Event::Type::key);
    return event ? event->key.code : KeyCode::other;
}

TEST(EventReader, TimesOutWithoutInput)
{
    Pipe input;
    EventReader reader(input.reader());
    const auto ready = reader.poll(milliseconds(20));
    ASSERT_TRUE(ready);
    EXPECT_FALSE(*ready);
}

TEST(EventReader, ReadsEveryKeyOfOneRead)
{
    Pipe input;
    EventReader reader(input.reader());
    // Five keys in one write: a character, a CSI up arrow, an SS3 down arrow, Enter, and a
    // trailing ESC that becomes Esc once the reader's wait passes.
    input.send("j\x1b[A\x1bOB\r\x1b");
    const auto ready = reader.poll(milliseconds(1000));
    ASSERT_TRUE(ready && *ready);
    EXPECT_EQ(next_code(reader), KeyCode::character);
    EXPECT_EQ(next_code(reader), KeyCode::up);
    EXPECT_EQ(next_code(reader), KeyCode::down);
    EXPECT_EQ(next_code(reader), KeyCode::enter);
    EXPECT_EQ(next_code(reader), KeyCode::esc);
    // After the five keys, both the queue and the pipe are empty, so a poll with zero timeout
    // reports false.
    const auto drained = reader.poll(milliseconds(0));
    ASSERT_TRUE(drained);
    EXPECT_FALSE(*drained);
}

TEST(EventReader, CutOffSequenceIsCompletedByTheNextBytesOrDropped)
{
    Pipe input;
    // A wait long enough that the rest, sent 5 ms later, comes within it however loaded the machine is.
    EventReader reader(input.reader(), k_long_wait);
    input.send("\x1b[1;");
    std::thread rest([&] {
        std::this_thread::sleep_for(milliseconds(5));
        input.send("5C");
    });
    const Result<Event> event = reader.read();
    rest.join();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->key, (KeyEvent{KeyCode::right, 0, KeyModifiers::control, KeyKind::press}));

    EventReader waiting_reader(input.reader());
    input.send("\x1b[");
    // value_or(true) makes an error fail the check just as a ready event would.
    EXPECT_EQ(waiting_reader.poll(milliseconds(100)).value_or(true),
              false); // waited 25 ms for the rest, then dropped
    // The dropped bytes leave nothing behind: the next byte decodes as a plain character.
    input.send("x");
    EXPECT_EQ(next_code(waiting_reader), KeyCode::character);
}

TEST(EventReader, LoneEscapeIsTheEscKeyOnlyWhenNothingFollowsWithinTheWait)
{
    Pipe input;
    EventReader reader(input.reader(), k_long_wait);
    // An arrow key split by a slow link: ESC alone, the rest a few milliseconds later.
    input.send("\x1b");
    std::thread rest([&] {
        std::this_thread::sleep_for(milliseconds(5));
        input.send("[A");
    });
    const Result<Event> up = reader.read();
    rest.join();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->key, (KeyEvent{KeyCode::up, 0, KeyModifiers::none, KeyKind::press}));
    // ESC and the later "[A" were consumed together as one key, so nothing is left queued.
    EXPECT_EQ(reader.poll(milliseconds(0)).value_or(true), false);

    // Nothing follows: Esc, once the wait is over.
    EventReader waiting_reader(input.reader());
    input.send("\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(next_code(waiting_reader), KeyCode::esc);
    // The check bounds the default wait from below: Esc must not come sooner than 20 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(20));
}

TEST(EventReader, PastedTextGivesNoKeysHoweverSlowlyItComes)
{
    Pipe input;
    EventReader reader(input.reader());
    // The rest of the paste comes well after the wait for a cut-off sequence: the paste is still dropped.
    input.send(std::string(k_paste_start) + "see");
    std::thread rest([&] {
        std::this_thread::sleep_for(milliseconds(100));
        // The closing mark comes with the tail of the paste, and the q after it is the only key
        // the reader returns.
        input.send(" status" + std::string(k_paste_end) + "q");
    });
    const Result<Event> event = reader.read();
    rest.join();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->key, (KeyEvent{KeyCode::character, U'q', KeyModifiers::none, KeyKind::press}));
    EXPECT_EQ(reader.poll(milliseconds(0)).value_or(true), false);
}

TEST(EventReader, EndOfInputIsAnInputOutputError)
{
    Pipe input;
    EventReader reader(input.reader());
    input.close_writer();
    const auto ready = reader.poll(milliseconds(1000));
    // A closed writer makes the reader see end of file, which poll reports as an error rather than
    // as false.
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().message(), "Input/output error");
}

TEST(EventReader, WindowChangeIsAResizeEvent)
{
    Pipe input;
    {
        EventReader reader(input.reader());
        // Raising the signal twice before reading checks that pending window changes collapse into
        // one event.
        ASSERT_EQ(std::raise(SIGWINCH), 0);
        ASSERT_EQ(std::raise(SIGWINCH), 0);
        const Result<Event> event = reader.read();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->type, Event::Type::resize);
        EXPECT_EQ(reader.poll(milliseconds(0)).value_or(true), false); // two signals, one event
    }
    // The previous disposition (ignore, by default) is back.
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGWINCH, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
} // namespace vrw::tui
