#pragma once

#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/filesystem.hpp"
#include "platform/work_tree.hpp"

#include <utility>

namespace vrw {

// An exclusive advisory lock (`flock`) on one file or folder, held until the object goes. Like every `flock`,
// it binds only those that take it too, and two locks on one file block each other even within one process:
// take it once per update. On a file system without locks (ENOLCK, EOPNOTSUPP) nothing is locked and taking
// the lock succeeds, so the work goes on unserialised.
class ExclusiveLock {
  public:
    // Locks the regular file at `path` (symbolic links followed, a FIFO not waited on). Writers that replace
    // the file by renaming a new one over it take this lock around their read, change and replace, so that
    // none of them undoes another's write: after waiting, it makes sure that `path` still names the locked
    // file, since a writer that held the lock before may have renamed a new file over it, which is then
    // locked instead. Fails with the operating system's error; EISDIR or EINVAL for a folder or another
    // special file.
    static Result<ExclusiveLock> on_file(const fs::path &path);

    // Locks the lock file at `path`, made first (mode 0666 less the umask) when it is missing. A symbolic
    // link there is never followed (ELOOP), and anything but a regular file is refused without waiting
    // (EISDIR, EINVAL). The file stays when the lock goes: removing it would let one that opened it before
    // the removal and one that makes it anew hold their locks at once. After waiting it makes sure, as
    // `on_file` does, that `path` still names the locked file. Fails with the operating system's error.
    static Result<ExclusiveLock> on_lock_file(const fs::path &path);

    // Locks `folder`, which must be a real folder (not a link). Creators of numbered items in one folder hold
    // it from picking the number to placing the item, so that no two pick the same number. Fails with the
    // operating system's error.
    static Result<ExclusiveLock> on_folder(const fs::path &folder);

    // The file or folder the lock is held on.
    const Fd &descriptor() const { return m_fd; }

  private:
    explicit ExclusiveLock(Fd fd) : m_fd(std::move(fd)) {}

    Fd m_fd;
};

// Waits for the exclusive lock (`flock`) on the open regular file `file`, which the walk of the work tree
// reached as the entry `entry.name` of the folder `entry.folder` (`WorkTree::open_entry`), as `on_file` waits
// for it. The lock belongs to `file` and is held until it is closed, so that what is read and written through
// it is what was locked. False when, once locked, the name no longer leads to `file`: a writer that held the
// lock before renamed a new file over it, and the caller reaches the file again. Fails with the operating
// system's error.
Result<bool> lock_open_entry(const FolderEntry &entry, const Fd &file);

} // namespace vrw
