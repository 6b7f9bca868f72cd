#pragma once

#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/filesystem.hpp"

#include <utility>

namespace vrw {

// An exclusive advisory lock (`flock`) on one file, held until the object goes. Writers that replace the
// file by renaming a new one over it take this lock around their read, change and replace, so that none of
// them undoes another's write. Like every `flock`, it binds only writers that take it too, and two locks on
// one file block each other even within one process: take it once per update.
class FileLock {
  public:
    // Opens the file at `path` (symbolic links followed, a FIFO not waited on), refuses anything but a
    // regular file, waits for the lock and makes sure that `path` still names the locked file: a writer that
    // held the lock before may have renamed a new file over it, which is then locked instead. On a file
    // system without locks (ENOLCK, EOPNOTSUPP) the file stays unlocked and this succeeds. Fails with the
    // operating system's error; EISDIR or EINVAL for a folder or another special file.
    static Result<FileLock> lock_exclusive(const fs::path &path);

  private:
    explicit FileLock(Fd fd) : m_fd(std::move(fd)) {}

    Fd m_fd;
};

} // namespace vrw
