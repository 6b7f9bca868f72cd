#pragma once

#include "platform/error.hpp"
#include "platform/fd.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw {

namespace fs = std::filesystem;

class WorkTree;

// A path as shown to users: its text with every ill-formed UTF-8 sequence shown as U+FFFD.
std::string display_path(const fs::path &path);

// The path with the root's leading components removed, or the whole path when it does not lie under the root.
fs::path relative_to(const fs::path &root, const fs::path &path);

// Reads a whole regular file (symbolic links followed), up to the size it had when it was opened. Anything
// else, a FIFO or a device say, fails at once without being read: the open does not block and the type is
// checked on the opened descriptor. Fails with the operating system's error otherwise.
Result<std::string> read_file(const fs::path &path);
// Reads a whole file that must be UTF-8 text; ill-formed UTF-8 is a failure like a missing file.
Result<std::string> read_text_file(const fs::path &path);
// `read_text_file` of a file whose text leaves the machine (an issue text sent to `gh`): read only when,
// once every link is followed, it lies in the work tree `tree` and outside any `.git` folder, as the walk of
// `WorkTree::open_file` reaches and opens it (platform/work_tree.hpp). Links that stay inside the work tree
// are followed. Fails otherwise, without reading, with `outside_work_tree`.
Result<std::string> read_text_file_within(const WorkTree &tree, const fs::path &path);
// How `open_regular_file_in` opens a file.
enum class Access { read, read_write };
// The entry `name` of the open folder `folder` opened as `read_file` opens a file (a regular file, no
// blocking on a FIFO), for reading or, as `access` says, for writing too; a link there is not followed
// (ELOOP). Fails with EISDIR for a folder, "not a regular file" for anything else, or the operating system's
// error.
Result<Fd> open_regular_file_in(const Fd &folder, const std::string &name, Access access = Access::read);
// The rest of the open regular file `file`, which must be UTF-8 text, as `read_text_file` reads it.
Result<std::string> read_open_text_file(const Fd &file);
// The folder at `path`, opened for the reads below. Fails with the operating system's error.
Result<Fd> open_directory(const fs::path &path);
// The folder at `path` (the current directory when empty) opened for reading and for work relative to it,
// the last component a real folder: a symbolic link there fails with ELOOP, anything else with ENOTDIR.
Result<Fd> open_real_folder(const fs::path &path);
// `read_file` and `read_text_file` of `relative` taken from the open folder `folder` (an absolute path
// ignores it): the folder's own path is not looked up again for every file read in it.
Result<std::string> read_file_at(const Fd &folder, const std::string &relative);
Result<std::string> read_text_file_at(const Fd &folder, const std::string &relative);
// `read_text_file_at` into `text`, whose storage is kept from one file to the next by a caller that reads
// many; on failure `text` holds no meaning.
Status read_text_file_at(const Fd &folder, const std::string &relative, std::string &text);
// Reads a whole UTF-8 file, as `read_text_file` does, when `relative` taken from the open folder `folder` (an
// absolute path ignores it) names a regular file (symbolic links followed); none when it names nothing or
// something else, which is then not read (a FIFO does not block). The same answer as `is_file` followed by
// `read_text_file`, from one lookup of the path.
Result<std::optional<std::string>> read_text_file_if_regular_at(const Fd &folder,
                                                                const std::string &relative);

// Creates the folder and its missing parents; an existing folder is no error.
Status make_directories(const fs::path &path);

// Tests that follow symbolic links and answer false when the path cannot be examined.
bool is_dir(const fs::path &path);
bool is_file(const fs::path &path);
bool path_exists(const fs::path &path);

// One folder entry, with its own type (a symbolic link is not followed).
struct DirEntry {
    std::string name;
    fs::file_type type;
};

// Why a listing failed: the folder could not be opened, its next entry could not be read, or the type of the
// entry named `entry` could not be read. Callers turn these into their own context messages.
struct ListError {
    enum class Stage { open, next_entry, entry_type } stage;
    std::string entry;
    Error cause;
};

// The folder's entries (without "." and "..") in the order the operating system gives them.
std::expected<std::vector<DirEntry>, ListError> list_directory(const fs::path &folder);
// The folder `relative` (from the open folder `folder`) opened for `list_open_directory` and the reads above.
// Fails with the operating system's error.
Result<Fd> open_directory_at(const Fd &folder, const std::string &relative);
// The entries of a folder opened by `open_directory_at`, as `list_directory` gives them. The descriptor
// stays open for reading files in the folder, but is read to its end: a second listing of it finds nothing.
std::expected<std::vector<DirEntry>, ListError> list_open_directory(const Fd &folder);

// The size that the open folder reports, as a hint of how many bytes its names take (on ext4 at least their
// sum: each entry keeps 8 bytes and its name padded to 4); 0 when it reports none.
std::uint64_t directory_size_hint(const Fd &folder);

// Called for each entry of a listed folder with its name and type. The name ends with a NUL
// (`name.data()[name.size()] == '\0'`) and lives only until the call returns.
using DirEntryVisitor = std::function<void(std::string_view name, fs::file_type type)>;
// The entries that `list_open_directory` gives, in the same order and with the same failures, each handed
// to `visit` as it is read instead of being collected: a caller that keeps a few entries, or keeps them in
// its own form, builds no vector of entries and no string per name.
std::expected<void, ListError> visit_open_directory(const Fd &folder, const DirEntryVisitor &visit);

} // namespace vrw
