#pragma once

// Writes that a reader, a crash, a kill or a full disk never sees half done: a file replaced whole, a file or
// a folder created whole. New content is put together under a generated name in the scratch folder beside
// its final place and moved there in one rename. Every step works relative to folders opened once (without
// following a symbolic link, or for a file of the work tree by the walk of `WorkTree`), and a
// scratch folder is used only when it is a real folder: a link, file or FIFO planted under its name is never
// followed, written through or swept (the write then fails).

#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/filesystem.hpp"
#include "platform/scratch_folder.hpp"
#include "platform/work_tree.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw {

// Replaces the file's content atomically: `bytes` go to a new file in the scratch folder beside it, which is
// flushed to disk, renamed over the file and followed by a flush of the folder, so a reader, a crash or a
// kill finds the old content or the new, never a mix. A symbolic link is followed (to the end of its chain)
// and the file it points to is replaced; the link stays. The folder that holds the file must be a real
// folder (not a link).
//
// An existing file must be writable by the process (as for an in-place write: "Permission denied"
// otherwise) and keeps its permission bits, owner and group. Where the new file could not get the owner or
// group, the file has other hard links or carries extended attributes a new file would not get (an ACL,
// `user.` attributes; an SELinux label alone does not count), or the folder refuses the scratch folder or
// the rename (permission) or holds something other than a folder under the scratch folder's name (a file
// that happens to carry it, a link) while the file may be written, the file is written in place instead
// (truncated and rewritten, flushed), which keeps all of them but is not atomic; that entry is left alone. A
// new file gets `new_mode` less the umask.
//
// Temporary files of writers that died before their rename are removed. Takes no lock on the file itself,
// so a caller may hold an `flock` on the file while it calls this. Fails with the operating system's error;
// the file is then unchanged (an in-place write may have been cut short) and no temporary file stays.
Status replace_file(const fs::path &path, std::string_view bytes, fs::perms new_mode = fs::perms(0644));

// What `replace_file_within` does with a symbolic link at the file's place.
enum class AtLink {
    follow,  // the file at the end of the chain is replaced; the links stay
    replace, // the link itself is replaced by a regular file; nothing is written through it
};

// `replace_file` of a file in the repository's work tree at `work_tree`: the file replaced (at the end of a
// chain of links, or the link itself, as `at_link` says) and its folder are reached by the walk of
// `WorkTree::open_entry` and must lie in the work tree, outside any `.git` folder, else the write fails with
// `outside_work_tree` and nothing is written. The write then works on the folder reached, never looking a
// name up again: a link that takes the file's place meanwhile fails the write with ELOOP (`AtLink::follow`).
// A new file gets mode 0644 less the umask.
Status replace_file_within(const fs::path &work_tree, const fs::path &path, std::string_view bytes,
                           AtLink at_link);

// An existing regular file opened once to be read and then replaced (`replace_open_file`): the folder that
// holds it and its name there, as the walk of the work tree reached them, and the file itself. What is read,
// checked and written in place is that file, and the new file is renamed over its name in that folder.
struct FileToReplace {
    FolderEntry entry;
    Fd file; // for reading, and for writing unless `unwritable` holds why the process may not write it
    std::optional<Error> unwritable;
};

// The regular file `entry.name` of the folder `entry.folder`, opened as `open_regular_file_in` opens it (a
// link there fails with ELOOP, a FIFO is not waited on), for reading and writing; a file the process may
// read but not write is opened for reading, and the reason it may not be written kept for the write. Fails
// as `open_regular_file_in`.
Result<FileToReplace> open_file_to_replace(FolderEntry entry);

// `replace_file` of the file that `open_file_to_replace` opened: a file the process may not write is refused
// with the reason kept; its mode, owner, group, hard links and extended attributes are those of the open
// file, an in-place write goes through it, and a new file is renamed over its name in its folder. A link put
// at the name since fails with ELOOP. Takes no lock, so a caller may hold one on the file meanwhile.
Status replace_open_file(const FileToReplace &file, std::string_view bytes);

// Succeeds when the existing regular file `entry.name` of the folder `entry.folder` (a link there not
// followed) may be opened for writing, which `replace_open_file` needs whichever way it writes: a replacement
// refuses what an in-place write would refuse, and a folder that refuses the replacement gets an in-place
// write. Changes nothing. Fails with the operating system's error (EACCES for a file the process may not
// write, EROFS on a read-only file system), EINVAL for anything but a regular file.
Status check_writable(const FolderEntry &entry);

// Creates the file with `bytes`, all or nothing: the content is written and flushed under a temporary name
// and moved to `path` in one step that fails with EEXIST when anything bears that name, a dangling symbolic
// link included (never followed). The folder that holds it must exist and be a real folder, and is reached by
// the walk of `WorkTree::open_folder` (links among the folders that lead to it followed): it must lie in the
// repository's work tree at `work_tree`, and the new name must not be ".git" in any letter case, else the
// creation fails with `outside_work_tree`. A failure leaves nothing behind. The file gets `mode` less the
// umask.
Status create_file(const fs::path &work_tree, const fs::path &path, std::string_view bytes,
                   fs::perms mode = fs::perms(0644));

// A folder assembled under a generated name in the scratch folder of its parent, then moved into place whole
// with `commit`; until then no listing of the parent sees it, and if it is never committed (a failure, a
// kill) it is removed, by the destructor or by a later writer's sweep.
class NewFolder {
  public:
    // Starts a folder to be placed in `parent`, which must exist, be a real folder and lie in the work tree
    // at `work_tree` (reached as for `create_file`).
    static Result<NewFolder> begin(const fs::path &work_tree, const fs::path &parent);

    NewFolder(NewFolder &&other) noexcept = default;
    NewFolder &operator=(NewFolder &&other) = delete;
    NewFolder(const NewFolder &) = delete;
    NewFolder &operator=(const NewFolder &) = delete;
    ~NewFolder();

    // Creates the subfolder `relative` (its parent made already).
    Status make_folder(const fs::path &relative);
    // Creates the file `relative` with `bytes`, with mode 0644 less the umask.
    Status write_file(const fs::path &relative, std::string_view bytes);
    // Flushes every file and folder written to disk, then moves the folder to parent/`name` in one step that
    // fails with EEXIST when anything bears the name, and flushes the parent. Called at most once.
    Status commit(std::string_view name);

  private:
    NewFolder() = default;

    Fd m_parent;
    Fd m_scratch;
    Fd m_folder; // holds the lock that marks the folder as in use
    std::string m_name;
    std::vector<Fd> m_unflushed; // files and subfolders written, flushed together by `commit`
    bool m_committed = false;
};

// The folders that `make_new_directories` made, removed again (innermost first, each only while empty) when
// the object goes, unless `keep` was called: a command that fails after making them leaves none behind.
class NewDirectories {
  public:
    NewDirectories() = default;
    NewDirectories(NewDirectories &&other) noexcept : m_made(std::exchange(other.m_made, {})) {}
    NewDirectories &operator=(NewDirectories &&other) = delete;
    NewDirectories(const NewDirectories &) = delete;
    NewDirectories &operator=(const NewDirectories &) = delete;
    ~NewDirectories();

    // The folders stay.
    void keep() { m_made.clear(); }

  private:
    friend Result<NewDirectories> make_new_directories(const fs::path &work_tree, const fs::path &path);

    std::vector<FolderEntry> m_made; // outermost first
};

// Creates the folder and its missing parents, as `make_directories` does, and remembers which it made. On
// failure those made are removed again. They are made by the walk of `WorkTree::make_folders`: only inside
// the work tree at `work_tree` (`outside_work_tree` otherwise), each in the folder opened before it, never at
// the end of a link. A folder that exists already is used as it is (its files are checked as they are
// created). Fails with the operating system's error; ENOTDIR when something other than a folder bears its
// name.
Result<NewDirectories> make_new_directories(const fs::path &work_tree, const fs::path &path);

} // namespace vrw
