#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace vrw {

namespace {

// Waits for the lock. A file system without locks counts as locked; false with `errno` set on any other
// failure.
bool wait_for_lock(int fd)
{
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
}

enum class Links { follow, keep };

// Opens the regular file at `path` (with `extra_flags`), waits for its lock and returns the descriptor, once
// `path` (its last link followed or not, as `links` says) still names the locked file.
Result<Fd> lock_regular_file(const fs::path &path, int extra_flags, Links links)
{
    for (;;) {
        // Non-blocking, so that opening a FIFO does not wait for a writer; the flag does not change how a
        // regular file behaves, and nothing is read through this descriptor.
        auto fd = open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | extra_flags, 0666);
        VRW_TRY(fd);
        struct stat locked {};
        if (::fstat(fd->get(), &locked) != 0) {
            return fail(Error::from_errno(errno));
        }
        if (!S_ISREG(locked.st_mode)) {
            return fail(Error::from_errno(S_ISDIR(locked.st_mode) ? EISDIR : EINVAL));
        }
        if (!wait_for_lock(fd->get())) {
            return fail(Error::from_errno(errno));
        }
        // The lock is on the file this descriptor opened. A writer that held it before us has replaced that
        // file by rename if the name now leads elsewhere; locking the old one would exclude nobody.
        struct stat named {};
        const int looked_up =
            links == Links::follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named);
        if (looked_up != 0) {
            if (errno == ENOENT) {
                continue; // gone meanwhile: the next open reports it, or finds its successor
            }
            return fail(Error::from_errno(errno));
        }
        if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            return fd;
        }
    }
}

} // namespace

Result<ExclusiveLock> ExclusiveLock::on_file(const fs::path &path)
{
    auto fd = lock_regular_file(path, 0, Links::follow);
    VRW_TRY(fd);
    return ExclusiveLock(std::move(*fd));
}

Result<ExclusiveLock> ExclusiveLock::on_lock_file(const fs::path &path)
{
    auto fd = lock_regular_file(path, O_CREAT | O_NOFOLLOW, Links::keep);
    VRW_TRY(fd);
    return ExclusiveLock(std::move(*fd));
}

Result<ExclusiveLock> ExclusiveLock::on_folder(const fs::path &folder)
{
    auto fd = open_real_folder(folder);
    VRW_TRY(fd);
    if (!wait_for_lock(fd->get())) {
        return os_failure(errno);
    }
    return ExclusiveLock(std::move(*fd));
}

Result<bool> lock_open_entry(const FolderEntry &entry, const Fd &file)
{
    struct stat locked {};
    if (!wait_for_lock(file.get()) || ::fstat(file.get(), &locked) != 0) {
        return os_failure(errno);
    }
    struct stat named {};
    if (::fstatat(entry.folder.get(), entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        return os_failure(errno);
    }
    return named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

} // namespace vrw
