/*
 * Closes owned descriptors and wraps two calls: relative opens that always add close-on-exec, and
 * writes that finish a whole buffer despite short writes and signals.
 */
#include "platform/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vrw {

void Fd::reset(int fd)
{
    // Negative means none held, so a moved-from or released Fd closes nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

Status Fd::close()
{
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(release()) != 0) {
        return fail(Error::from_errno(errno));
    }
    return {};
}

Result<Fd> open_at(int dir_fd, const char *path, int flags, mode_t mode)
{
    const int fd = ::openat(dir_fd, path, flags | O_CLOEXEC, mode);
    if (fd < 0) {
        return os_failure(errno);
    }
    return Fd(fd);
}

Status write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(Error::from_errno(errno));
        }
        // A short write leaves the rest for the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace vrw
