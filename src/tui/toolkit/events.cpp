/*
 * Delivers SIGWINCH to the poll loop through a pipe. The handler writes a byte to the write end
 * published in `g_resize_write`, and `poll` watches the read end beside the input. Input is read
 * in chunks and decoded into `m_keys`, and those keys are appended to `m_events`. `read` takes
 * events from the front of that queue. `poll` normally waits for the remaining timeout; while the
 * decoder holds an incomplete sequence, it waits only the sequence wait, and when that runs out it
 * makes the decoder give up.
 */
#include "tui/toolkit/events.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <utility>

namespace vrw::tui {

namespace {

// Write end of the pipe that wakes the reader watching SIGWINCH, or -1 when none does.
std::atomic<int> g_resize_write{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

extern "C" void on_window_change(int)
{
    // `errno` is restored because the interrupted code may be about to read it.
    const int saved_errno = errno;
    const int fd = g_resize_write.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up, so a failed write loses nothing.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

} // namespace

EventReader::EventReader(int input_fd, std::chrono::milliseconds sequence_wait)
    : m_fd(input_fd), m_sequence_wait_ms(static_cast<int>(sequence_wait.count()))
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    int expected = -1;
    // Only a reader that swaps out -1 owns the handler. Any other reader returns without storing
    // the pipe, so `m_resize_read` is never assigned and `poll` watches only the input.
    if (!g_resize_write.compare_exchange_strong(expected, write_end.get())) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_window_change;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGWINCH, &action, &m_previous_action) != 0) {
        // The write end is unpublished so that no handler points at a pipe this reader does not
        // keep.
        g_resize_write.store(-1);
        return;
    }
    m_resize_read = std::move(read_end);
    m_resize_write = std::move(write_end);
}

EventReader::~EventReader()
{
    // Only the reader that installed the handler restores it.
    if (!m_resize_write.is_open()) {
        return;
    }
    // The pipe closes with the members, after this: by then no handler writes to it.
    sigaction(SIGWINCH, &m_previous_action, nullptr);
    g_resize_write.store(-1);
}

void EventReader::take_keys()
{
    for (const KeyEvent &key : m_keys) {
        m_events.push_back(Event{Event::Type::key, key});
    }
    m_keys.clear();
}

Status EventReader::read_input()
{
    char bytes[1024];
    for (;;) {
        // One successful read is decoded and returned. EAGAIN returns with no events, and EINTR
        // retries.
        const ssize_t count = ::read(m_fd, bytes, sizeof bytes);
        if (count > 0) {
            m_decoder.feed(std::string_view(bytes, static_cast<std::size_t>(count)), m_keys);
            take_keys();
            return {};
        }
        // A read of zero bytes means the input ended, which is reported as EIO.
        if (count == 0) {
            return fail(Error::from_errno(EIO));
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {};
        }
        if (errno != EINTR) {
            return fail(Error::from_errno(errno));
        }
    }
}

Result<bool> EventReader::poll(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as zero. The deadline is fixed once, so EINTR retries and resize
    // wake-ups do not extend the wait.
    const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    while (m_events.empty()) {
        // Rounding up turns 0.4 ms left into 1 ms instead of 0, which would return false before
        // the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int left_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        // While a sequence is incomplete, the loop keeps waiting past the deadline, so `poll` can
        // overrun its timeout by the sequence wait.
        if (left_ms == 0 && !m_decoder.waiting()) {
            return false;
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_resize_read.get(), POLLIN, 0}};
        const nfds_t count = m_resize_read.is_open() ? 2 : 1;
        // Example: with 500 ms left and a cut-off sequence, it waits only 25 ms.
        const int ready = ::poll(fds, count, m_decoder.waiting() ? m_sequence_wait_ms : left_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(Error::from_errno(errno));
        }
        if (ready == 0) {
            // The rest of a cut-off sequence never came.
            m_decoder.give_up(m_keys);
            take_keys();
            continue;
        }
        if (count == 2 && (fds[1].revents & POLLIN) != 0) {
            char drain[64];
            // All queued wake-ups are drained, so several signals give one resize event. The
            // non-blocking pipe ends the loop instead of blocking.
            while (::read(m_resize_read.get(), drain, sizeof drain) > 0) {
            }
            m_events.push_back(Event{Event::Type::resize, {}});
        }
        // POLLNVAL means the input descriptor is not open.
        if ((fds[0].revents & POLLNVAL) != 0) {
            return fail(Error::from_errno(EBADF));
        }
        // Hang-up and error also lead to a read, which then reports the end of input as EIO or the
        // error itself.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            VRW_TRY(read_input());
        }
    }
    return true;
}

Result<Event> EventReader::read()
{
    while (m_events.empty()) {
        // It polls in one-hour slices, and a false result just loops, so this returns only on an
        // event or an error.
        auto ready = poll(std::chrono::hours(1));
        VRW_TRY(ready);
    }
    Event event = m_events.front();
    m_events.pop_front();
    return event;
}

} // namespace vrw::tui
