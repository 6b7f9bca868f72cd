#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace vrw {

namespace {

// Waits for the lock; false with `errno` set when it cannot be had.
bool wait_for_lock(int fd)
{
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

Result<FileLock> FileLock::lock_exclusive(const fs::path &path)
{
    for (;;) {
        // Non-blocking, so that opening a FIFO does not wait for a writer; the flag does not change how a
        // regular file behaves, and nothing is read through this descriptor.
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!fd.is_open()) {
            return fail(Error::from_errno(errno));
        }
        struct stat locked {};
        if (::fstat(fd.get(), &locked) != 0) {
            return fail(Error::from_errno(errno));
        }
        if (!S_ISREG(locked.st_mode)) {
            return fail(Error::from_errno(S_ISDIR(locked.st_mode) ? EISDIR : EINVAL));
        }
        if (!wait_for_lock(fd.get())) {
            if (errno == ENOLCK || errno == EOPNOTSUPP) {
                return FileLock(std::move(fd));
            }
            return fail(Error::from_errno(errno));
        }
        // The lock is on the file this descriptor opened. A writer that held it before us has replaced that
        // file by rename if the name now leads elsewhere; locking the old one would exclude nobody.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) {
            if (errno == ENOENT) {
                continue; // gone meanwhile: the next open reports it, or finds its successor
            }
            return fail(Error::from_errno(errno));
        }
        if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            return FileLock(std::move(fd));
        }
    }
}

} // namespace vrw
