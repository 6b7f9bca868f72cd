#pragma once

#include "platform/error.hpp"

#include <sys/types.h>

#include <string_view>
#include <utility>

namespace vrw {

// A file descriptor with one owner; closed when the owner goes. The one way this program holds a descriptor.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    // Closes the descriptor held (ignoring the result) and takes `fd`.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor and reports the result of `close`, where a delayed write error shows.
    Status close();

  private:
    int m_fd = -1;
};

// Opens `path` relative to the folder `dir_fd` (AT_FDCWD: the current directory) with `flags`, always
// close-on-exec; a file it creates gets `mode` less the umask. Fails with the operating system's error.
Result<Fd> open_at(int dir_fd, const char *path, int flags, mode_t mode = 0);

// Writes all of `bytes` to `fd`, retrying after signals and short writes. Fails with the operating system's
// error.
Status write_all(int fd, std::string_view bytes);

} // namespace vrw
