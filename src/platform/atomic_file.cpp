#include "platform/atomic_file.hpp"

#include "platform/work_tree.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace vrw {

namespace {

// The file that `path` names once its chain of symbolic links is followed; `path` itself when it is no link,
// and the missing end of a dangling chain (which the caller then creates, as opening it would).
Result<fs::path> follow_links(fs::path path)
{
    constexpr int k_max_hops = 40; // the kernel's own limit
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return path;
            }
            return os_failure(errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            return path;
        }
        if (hops == k_max_hops) {
            return os_failure(ELOOP);
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) {
            return fail(Error::from_os(ec));
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

// Moves `from` in `from_dir` to `to` in `to_dir` unless something bears that name (EEXIST then). File
// systems without the kernel's no-replace rename get a hard link and an unlink for a file; for a folder the
// name is checked first, which leaves a short window open on them alone.
Status move_without_replacing(int from_dir, const char *from, int to_dir, const char *to, EntryKind kind)
{
    if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return os_failure(errno);
    }
    if (kind == EntryKind::file) {
        if (::linkat(from_dir, from, to_dir, to, 0) != 0) {
            return os_failure(errno);
        }
        ::unlinkat(from_dir, from, 0);
        return {};
    }
    struct stat st {};
    if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return os_failure(EEXIST);
    }
    if (::renameat(from_dir, from, to_dir, to) != 0) {
        return os_failure(errno);
    }
    return {};
}

// Flushes a folder's entries after a rename into it. A failure is not reported: the new content is in place
// and reads back; only its survival of a power loss is less sure, and a failed command would mislead.
void flush_folder(int dir_fd)
{
    ::fsync(dir_fd);
}

Status sync_file(int fd)
{
    if (::fsync(fd) != 0) {
        return os_failure(errno);
    }
    return {};
}

// Truncates and rewrites the open regular file `fd` from its start, then flushes it, as a careful editor does
// where a new file would lose the old one's owner, group or other hard links. The descriptor may have been
// opened without blocking (so that a FIFO put in the file's place never held the open); writes block again.
Status rewrite(int fd, std::string_view bytes)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return os_failure(errno);
    }
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        return os_failure(errno);
    }
    VRW_TRY(write_all(fd, bytes));
    return sync_file(fd);
}

// The regular file that bears `entry`'s name, opened for writing without following a link and without
// blocking (a FIFO put at the name would hold the open until a reader came), checked on the descriptor.
Result<Fd> open_regular_for_writing(const FolderEntry &entry)
{
    auto file =
        open_at(entry.folder.get(), entry.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    VRW_TRY(file);
    struct stat st {};
    if (::fstat(file->get(), &st) != 0) {
        return os_failure(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return os_failure(EINVAL);
    }
    return file;
}

// The file that a replacement takes the place of: the folder and name it bears, its status when it exists,
// and the file itself when the caller opened it (for writing too, where it may be written in place).
struct Replaced {
    const FolderEntry &place;
    std::optional<struct stat> existing;
    const Fd *file = nullptr;
};

// `rewrite` of the replaced file: through the caller's descriptor, or the regular file that bears its name.
Status write_in_place(const Replaced &target, std::string_view bytes)
{
    if (target.file) {
        return rewrite(target.file->get(), bytes);
    }
    auto file = open_regular_for_writing(target.place);
    VRW_TRY(file);
    VRW_TRY(rewrite(file->get(), bytes));
    return file->close();
}

// True when the open regular file `fd` carries an extended attribute that a new file would not get: an ACL
// beyond its mode bits (`system.posix_acl_access`, whose mask would become plain group bits), a `user.`
// attribute, a capability. Such a file is written in place. An SELinux label alone does not count: every
// file carries one where SELinux runs, and a new file in the same folder gets the folder's, so counting it
// would make every write there an in-place one.
bool has_extended_attributes(int fd)
{
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) {
        return false;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
    if (listed < 0) {
        return true; // the list grew in between: there are attributes, and which is unknown
    }
    names.resize(static_cast<std::size_t>(listed));
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        if (std::string_view(names).substr(at, end - at) != "security.selinux") {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// `has_extended_attributes` of the replaced file, asked through the caller's descriptor or of the file that
// bears its name, opened for it; a file that cannot be opened at all is taken to carry none.
bool has_extended_attributes(const Replaced &target)
{
    if (target.file) {
        return has_extended_attributes(target.file->get());
    }
    const int dir_fd = target.place.folder.get();
    const char *name = target.place.name.c_str();
    constexpr int k_flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    auto file = open_at(dir_fd, name, O_RDONLY | k_flags);
    if (!file) {
        file = open_at(dir_fd, name, O_WRONLY | k_flags); // a file we may write but not read
    }
    return file && has_extended_attributes(file->get());
}

// The folder that holds `path`, opened as `open_real_folder` opens it, and the entry's name in it; a path
// that names no entry (empty, or ending in "/", "." or "..") fails with EISDIR.
Result<FolderEntry> open_parent(const fs::path &path)
{
    std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") {
        return os_failure(EISDIR);
    }
    auto folder = open_real_folder(path.parent_path());
    VRW_TRY(folder);
    return FolderEntry{std::move(*folder), std::move(name)};
}

// Replaces the file `target` with one of `bytes`, or writes it in place where a new file could not keep what
// it has (see `replace_file`); a new file gets `new_mode`. An existing file has been found writable.
Status write_replacement(const Replaced &target, std::string_view bytes, fs::perms new_mode)
{
    const FolderEntry &parent = target.place;
    const std::string &name = parent.name;
    const bool exists = target.existing.has_value();
    struct stat existing {};
    if (exists) {
        existing = *target.existing;
    }
    if (exists && S_ISREG(existing.st_mode) && (existing.st_nlink > 1 || has_extended_attributes(target))) {
        return write_in_place(target, bytes);
    }

    // A folder that refuses the scratch folder or the rename, or where something other than a folder bears
    // the scratch folder's name, gets an in-place write where the file itself may be written (checked above),
    // as a plain append would work there.
    const bool may_write_in_place = exists && S_ISREG(existing.st_mode);
    const auto refused = [](std::error_code code) {
        return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
    };

    // Until the rename the new content is readable only by us, whatever the file's own bits are.
    auto temporary = create_scratch_entry(parent.folder.get(), exists ? 0600 : static_cast<mode_t>(new_mode),
                                          EntryKind::file);
    if (!temporary) {
        release_scratch(parent.folder.get());
        if (may_write_in_place &&
            (refused(temporary.error().os_code()) || scratch_name_taken(parent.folder.get()))) {
            return write_in_place(target, bytes);
        }
        return fail(std::move(temporary.error()));
    }
    const int fd = temporary->entry.get();
    const int scratch_fd = temporary->scratch.get();
    const char *temporary_name = temporary->name.c_str();
    bool in_place = false;
    Status status = write_all(fd, bytes);
    if (status && exists) {
        struct stat made {};
        if (::fstat(fd, &made) != 0) {
            status = os_failure(errno);
        } else if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
                   ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            if (errno == EPERM && S_ISREG(existing.st_mode)) {
                in_place = true;
            } else {
                status = os_failure(errno);
            }
        }
        // After the owner, since changing the owner clears the set-user-id and set-group-id bits.
        if (status && !in_place && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            status = os_failure(errno);
        }
    }
    // Flushed before the rename, so that after a power loss the name holds the new content, not an empty
    // file.
    if (status && !in_place) {
        status = sync_file(fd);
    }
    if (status && !in_place) {
        if (::renameat(scratch_fd, temporary_name, parent.folder.get(), name.c_str()) == 0) {
            flush_folder(parent.folder.get());
        } else if (may_write_in_place && refused(std::error_code(errno, std::generic_category()))) {
            in_place = true;
        } else {
            status = os_failure(errno);
        }
    }
    if (!status || in_place) {
        ::unlinkat(scratch_fd, temporary_name, 0);
    }
    temporary->entry.reset(); // releases the lock only now that the file is renamed or removed
    temporary->scratch.reset();
    release_scratch(parent.folder.get());
    if (in_place) {
        return write_in_place(target, bytes);
    }
    return status;
}

// Replaces the entry `parent.name` of the open folder `parent.folder` with a file of `bytes` (see
// `replace_file`). A symbolic link there is replaced itself when `at_link` says so, else refused (ELOOP: the
// caller followed the chain to its end, so a link there was made since).
Status replace_entry(const FolderEntry &parent, std::string_view bytes, fs::perms new_mode, AtLink at_link)
{
    const std::string &name = parent.name;
    struct stat existing {};
    bool exists = ::fstatat(parent.folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return os_failure(errno);
    }
    if (exists && S_ISLNK(existing.st_mode)) {
        if (at_link != AtLink::replace) {
            return os_failure(ELOOP);
        }
        exists = false; // the link goes; the new file is made as a new one
    }
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            return os_failure(EISDIR);
        }
        // What an in-place write would refuse is refused: the rename needs only the folder's permission.
        if (::faccessat(parent.folder.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
            return os_failure(errno);
        }
    }
    return write_replacement(Replaced{parent, exists ? std::optional(existing) : std::nullopt}, bytes,
                             new_mode);
}

} // namespace

Status replace_file(const fs::path &path, std::string_view bytes, fs::perms new_mode)
{
    auto target = follow_links(path);
    VRW_TRY(target);
    auto parent = open_parent(*target);
    VRW_TRY(parent);
    return replace_entry(*parent, bytes, new_mode, AtLink::follow);
}

Status replace_file_within(const fs::path &work_tree, const fs::path &path, std::string_view bytes,
                           AtLink at_link)
{
    auto tree = WorkTree::at(work_tree);
    VRW_TRY(tree);
    auto entry = tree->open_entry(path, at_link == AtLink::follow ? AtLast::follow : AtLast::itself);
    VRW_TRY(entry);
    return replace_entry(*entry, bytes, fs::perms(0644), at_link);
}

Result<FileToReplace> open_file_to_replace(FolderEntry entry)
{
    auto file = open_regular_file_in(entry.folder, entry.name, Access::read_write);
    std::optional<Error> unwritable;
    if (!file) {
        // Read as any reader would, and refused when it comes to the write, as before any other change.
        unwritable = std::move(file.error());
        file = open_regular_file_in(entry.folder, entry.name);
        VRW_TRY(file);
    }
    return FileToReplace{std::move(entry), std::move(*file), std::move(unwritable)};
}

Status replace_open_file(const FileToReplace &file, std::string_view bytes)
{
    if (file.unwritable) {
        return fail(*file.unwritable);
    }
    const FolderEntry &place = file.entry;
    struct stat named {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(named.st_mode)) {
        return os_failure(ELOOP); // a link put at the name since it was reached: nothing goes through it
    }
    struct stat existing {};
    if (::fstat(file.file.get(), &existing) != 0) {
        return os_failure(errno);
    }
    return write_replacement(Replaced{place, existing, &file.file}, bytes, fs::perms(0644));
}

Status check_writable(const FolderEntry &entry)
{
    auto file = open_regular_for_writing(entry);
    VRW_TRY(file);
    return {};
}

Status create_file(const fs::path &work_tree, const fs::path &path, std::string_view bytes, fs::perms mode)
{
    auto tree = WorkTree::at(work_tree);
    VRW_TRY(tree);
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") {
        return os_failure(EISDIR);
    }
    if (WorkTree::is_git_name(name)) {
        return fail(outside_work_tree());
    }
    auto folder = tree->open_folder(path.parent_path(), AtLast::itself);
    VRW_TRY(folder);
    const int folder_fd = folder->get();
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return os_failure(EEXIST);
    }
    auto temporary = create_scratch_entry(folder_fd, static_cast<mode_t>(mode), EntryKind::file);
    if (!temporary) {
        release_scratch(folder_fd);
        return fail(std::move(temporary.error()));
    }
    const int scratch_fd = temporary->scratch.get();
    const char *temporary_name = temporary->name.c_str();
    Status status = write_all(temporary->entry.get(), bytes);
    if (status) {
        status = sync_file(temporary->entry.get());
    }
    if (status) {
        status = move_without_replacing(scratch_fd, temporary_name, folder_fd, name.c_str(), EntryKind::file);
    }
    if (status) {
        flush_folder(folder_fd);
    } else {
        ::unlinkat(scratch_fd, temporary_name, 0);
    }
    temporary->entry.reset();
    temporary->scratch.reset();
    release_scratch(folder_fd);
    return status;
}

Result<NewFolder> NewFolder::begin(const fs::path &work_tree, const fs::path &parent)
{
    auto tree = WorkTree::at(work_tree);
    VRW_TRY(tree);
    auto parent_fd = tree->open_folder(parent, AtLast::itself);
    VRW_TRY(parent_fd);
    auto temporary = create_scratch_entry(parent_fd->get(), 0777, EntryKind::folder);
    if (!temporary) {
        release_scratch(parent_fd->get());
        return fail(std::move(temporary.error()));
    }
    NewFolder folder;
    folder.m_parent = std::move(*parent_fd);
    folder.m_scratch = std::move(temporary->scratch);
    folder.m_folder = std::move(temporary->entry);
    folder.m_name = std::move(temporary->name);
    return folder;
}

NewFolder::~NewFolder()
{
    if (!m_scratch.is_open()) {
        return; // moved from
    }
    if (!m_committed) {
        remove_scratch_entry(m_scratch.get(), m_name.c_str());
    }
    m_folder.reset();
    m_scratch.reset();
    release_scratch(m_parent.get());
}

Status NewFolder::make_folder(const fs::path &relative)
{
    if (::mkdirat(m_folder.get(), relative.c_str(), 0777) != 0) {
        return os_failure(errno);
    }
    auto folder = open_at(m_folder.get(), relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    VRW_TRY(folder);
    m_unflushed.push_back(std::move(*folder));
    return {};
}

Status NewFolder::write_file(const fs::path &relative, std::string_view bytes)
{
    auto file = open_at(m_folder.get(), relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    VRW_TRY(file);
    VRW_TRY(write_all(file->get(), bytes));
    // The disk starts on it now, so that the flushes in `commit` mostly find the work done and share one
    // journal commit instead of one each.
    ::sync_file_range(file->get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    m_unflushed.push_back(std::move(*file));
    return {};
}

Status NewFolder::commit(std::string_view name)
{
    // Every file reaches the disk before the folder gets its name, so that a power loss never leaves a named
    // folder of empty files.
    for (Fd &fd : m_unflushed) {
        VRW_TRY(sync_file(fd.get()));
        VRW_TRY(fd.close());
    }
    m_unflushed.clear();
    VRW_TRY(sync_file(m_folder.get()));
    const std::string target(name);
    VRW_TRY(move_without_replacing(m_scratch.get(), m_name.c_str(), m_parent.get(), target.c_str(),
                                   EntryKind::folder));
    m_committed = true;
    flush_folder(m_parent.get());
    return {};
}

NewDirectories::~NewDirectories()
{
    for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder) {
        ::unlinkat(folder->folder.get(), folder->name.c_str(), AT_REMOVEDIR);
    }
}

Result<NewDirectories> make_new_directories(const fs::path &work_tree, const fs::path &path)
{
    NewDirectories made;
    // A folder that exists already is used as it is: the files made in it are checked as they are created.
    if (path_exists(path)) {
        if (!is_dir(path)) {
            return os_failure(ENOTDIR);
        }
        return made;
    }
    auto tree = WorkTree::at(work_tree);
    VRW_TRY(tree);
    auto folder = tree->make_folders(path, made.m_made);
    VRW_TRY(folder);
    return made;
}

} // namespace vrw
