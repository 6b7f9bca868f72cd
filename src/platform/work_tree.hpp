#pragma once

// Where files may be read for text that leaves the machine, and where files may be written: inside the
// repository's work tree once every symbolic link is followed, and never inside a `.git` folder. A clone is
// outside input: git stores a link as ordinary content, so a planning document may point at a secret
// anywhere on the machine (a credentials file, /proc/self/environ, the token in .git/config), and a file the
// program rewrites may point at one of the user's files outside the repository. Another local user who may
// write into a shared checkout can also swap a file or a folder for such a link at any moment, so the answer
// is decided on the folders and files opened, one component at a time, never on a second lookup by name.

#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/filesystem.hpp"

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vrw {

// What a walk does with a symbolic link that bears the last name of the path it was given.
enum class AtLast {
    follow, // followed to the end of its chain, as every link before it
    itself, // not followed: the link itself is the entry (`open_entry`), or refused with ELOOP
            // (`open_folder`)
};

// An entry of a folder: the folder, opened for reading (listing, flushing, locking, work relative to it), and
// the entry's name in it. The entry itself may not exist.
struct FolderEntry {
    Fd folder;
    std::string name;
};

// A regular file opened for reading, and the folder that holds it.
struct FileEntry {
    FolderEntry entry;
    Fd file;
};

// A repository's work tree, and the walk that reaches its files and folders.
//
// The walk starts at "/" (a relative path is taken from the current directory) and opens one component at a
// time without following a link (`O_PATH | O_NOFOLLOW`), deciding each step on what it opened: a folder is
// entered, a link's target (read from the opened link) is walked in its place, and ".." goes back to the
// folder opened before, never looked up by name. It is inside the work tree while the folder it stands in is
// the root (the same device and inode as the folder `at` opened) or one opened below it; a link that leads
// out and back in still counts. Inside, a name equal to ".git" in any ASCII letter case is refused wherever
// it appears, in the path and in link targets alike: the repository's own `.git` (a folder, or the file of a
// linked work tree), that of any repository nested in it, and their spellings on a file system that ignores
// case. Git never checks a file out under such a name, so no tracked document lives there. At most 40
// links are followed in one walk, as the kernel allows (ELOOP beyond).
class WorkTree {
  public:
    // The work tree whose root is the folder at `root` (links followed). Fails with the operating system's
    // error when it cannot be opened.
    static Result<WorkTree> at(const fs::path &root);

    // The folder at `folder`, reached by the walk and opened for reading. A link at its own place is
    // followed or refused as `last` says. Fails with `outside_work_tree` when it does not lie in the work
    // tree, with the operating system's error otherwise (ENOTDIR when something else bears a name).
    Result<Fd> open_folder(const fs::path &folder, AtLast last) const;

    // The folder that holds the entry `path` names and the entry's name, reached by the walk: a link there is
    // followed to the end of its chain (`AtLast::follow`, the entry then being the last link's target) or is
    // the entry itself. The folder must lie in the work tree and the name must not be ".git"
    // (`outside_work_tree` otherwise); the entry may be missing. A path that names no entry (ending in "."
    // or "..") fails with EISDIR.
    Result<FolderEntry> open_entry(const fs::path &path, AtLast last) const;

    // The regular file at `path` (links followed inside the work tree, as `open_entry`), opened as
    // `open_regular_file_in` opens it: ELOOP when a link took the entry's place after the walk.
    Result<FileEntry> open_file(const fs::path &path) const;

    // The folder at `path` (links followed) as `open_folder` opens it, made with its missing parents: each
    // missing folder is made in the folder opened before it, only inside the work tree (`outside_work_tree`
    // otherwise) and only for a name of `path` itself, never at the end of a link. Each folder made is added
    // to `made` as its parent and name, outermost first, also when a later step fails.
    Result<Fd> make_folders(const fs::path &path, std::vector<FolderEntry> &made) const;

    // True for a name the walk refuses inside the work tree: ".git" in any letter case.
    static bool is_git_name(std::string_view name);

  private:
    WorkTree(dev_t device, ino_t inode) : m_device(device), m_inode(inode) {}

    dev_t m_device;
    ino_t m_inode;
};

// The failure of a path that leads out of the work tree (no operating-system code).
Error outside_work_tree();

} // namespace vrw
