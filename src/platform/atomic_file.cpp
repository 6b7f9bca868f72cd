#include "platform/atomic_file.hpp"

#include "platform/work_tree.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace vrw {

namespace {

std::unexpected<Error> os_failure(int err)
{
    return fail(Error::from_errno(err));
}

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

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the open file `fd` still bears the name `name` in the folder `dir_fd`.
bool still_named(int dir_fd, const char *name, int fd)
{
    struct stat by_name {};
    struct stat by_fd {};
    return ::fstatat(dir_fd, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &by_fd) == 0 &&
           same_file(by_name, by_fd);
}

constexpr std::size_t k_random_digits = 12;

// A name no other writer picks: the process id, a counter and random hex digits, "{pid}.{n}.{hex}".
std::string generated_name()
{
    static std::uint64_t counter = 0;
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char k_hex[] = "0123456789abcdef";
    std::string name = std::to_string(::getpid()) + "." + std::to_string(++counter) + ".";
    std::uint64_t bits = random();
    for (std::size_t i = 0; i < k_random_digits; ++i, bits >>= 4) {
        name += k_hex[bits & 0xF];
    }
    return name;
}

// True for the names `generated_name` makes: the only entries a sweep may remove.
bool is_generated_name(std::string_view name)
{
    const auto digits = [&name] {
        std::size_t n = 0;
        while (n < name.size() && name[n] >= '0' && name[n] <= '9') {
            ++n;
        }
        const bool any = n > 0 && n < name.size() && name[n] == '.';
        name.remove_prefix(any ? n + 1 : 0);
        return any;
    };
    if (!digits() || !digits() || name.size() != k_random_digits) {
        return false;
    }
    for (const char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Opens a folder for work relative to it; the last component must be a real folder, not a link.
Result<Fd> open_folder(const fs::path &folder)
{
    const char *text = folder.empty() ? "." : folder.c_str();
    const int fd = ::open(text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(errno);
    }
    return Fd(fd);
}

// How deep `remove_entry` goes into a folder. What a writer leaves is a few levels deep (a new workstream's
// folders); a deeper tree was planted, and each level would take a listing buffer of stack and a descriptor.
constexpr int k_max_removal_depth = 16;

// Removes the entry `name` of the folder `dir_fd` and, when it is a folder, everything in it; links are
// removed, never followed. A tree deeper than `k_max_removal_depth` stays. Used only on entries with
// generated names inside a verified scratch folder.
void remove_entry(int dir_fd, const char *name, int depth = 0)
{
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dir_fd, name, 0);
        return;
    }
    if (depth == k_max_removal_depth) {
        return;
    }
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        const Fd folder(fd);
        // A listing that fails part way leaves the rest, and the folder, to a later sweep.
        (void)visit_open_directory(folder, [&folder, depth](std::string_view entry, fs::file_type) {
            remove_entry(folder.get(), entry.data(), depth + 1); // the visitor's names end with a NUL
        });
    }
    ::unlinkat(dir_fd, name, AT_REMOVEDIR);
}

// Removes what writers that died before their rename left in the scratch folder: entries with generated
// names only. A live writer holds a lock on its file or folder from before anyone can find it by name until
// it is renamed or removed, so an entry whose lock can be taken is abandoned. Where the file system has no
// locks nothing is removed.
void sweep(int scratch_fd)
{
    const int list_fd = ::dup(scratch_fd);
    if (list_fd < 0) {
        return;
    }
    const Fd listed(list_fd);
    (void)visit_open_directory(listed, [scratch_fd](std::string_view name, fs::file_type) {
        if (!is_generated_name(name)) {
            return;
        }
        const int fd = ::openat(scratch_fd, name.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            return;
        }
        Fd owner(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(scratch_fd, name.data(), fd)) {
            remove_entry(scratch_fd, name.data());
        }
    });
}

// The scratch folder of the folder `parent_fd`, made when missing and opened without following a link: a
// link, file or FIFO under its name fails with ELOOP or ENOTDIR.
Result<Fd> open_scratch(int parent_fd)
{
    const std::string name(k_scratch_folder);
    if (::mkdirat(parent_fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return os_failure(errno);
    }
    const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(errno);
    }
    return Fd(fd);
}

// Removes the scratch folder of `parent_fd` when it is empty; fails harmlessly while another writer uses it,
// and the last one out removes it.
void release_scratch(int parent_fd)
{
    ::unlinkat(parent_fd, std::string(k_scratch_folder).c_str(), AT_REMOVEDIR);
}

enum class EntryKind { file, folder };

// A new, locked entry with a generated name in the scratch folder.
struct Temporary {
    Fd scratch;
    Fd entry;
    std::string name;
};

// Creates a new, locked temporary file or folder in the scratch folder of `parent_fd`, created with `mode`
// (less the umask). Another writer may remove the empty scratch folder or, while sweeping, an unlocked entry
// at any moment; both are answered by trying again.
Result<Temporary> create_temporary(int parent_fd, mode_t mode, EntryKind kind)
{
    constexpr int k_attempts = 16;
    int last_error = 0;
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        auto scratch = open_scratch(parent_fd);
        if (!scratch) {
            if (scratch.error().os_code() != std::errc::no_such_file_or_directory) {
                return fail(std::move(scratch.error()));
            }
            last_error = ENOENT;
            continue;
        }
        if (attempt == 0) {
            sweep(scratch->get());
        }
        std::string name = generated_name();
        int fd = -1;
        if (kind == EntryKind::file) {
            fd = ::openat(scratch->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode);
        } else if (::mkdirat(scratch->get(), name.c_str(), mode) == 0) {
            fd = ::openat(scratch->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno != ENOENT && errno != EEXIST) {
                return os_failure(errno);
            }
            last_error = errno;
            continue;
        }
        Fd entry(fd);
        // A sweeper that got the lock first removes the entry; without locks on this file system nobody does.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && still_named(scratch->get(), name.c_str(), fd)) {
            return Temporary{std::move(*scratch), std::move(entry), std::move(name)};
        }
        last_error = ENOENT;
    }
    return os_failure(last_error);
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

// Truncates and rewrites the regular file `name` in the folder `parent_fd`, then flushes it, as a careful
// editor does where a new file would lose the old one's owner, group or other hard links.
Status write_in_place(int parent_fd, const std::string &name, std::string_view bytes)
{
    // Opened without blocking and checked on the descriptor: a FIFO put at the name since it was looked at
    // would hold the open until a reader came.
    const int fd =
        ::openat(parent_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(errno);
    }
    Fd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return os_failure(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return os_failure(EINVAL);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return os_failure(errno);
    }
    if (::ftruncate(fd, 0) != 0) {
        return os_failure(errno);
    }
    VRW_TRY(write_all(fd, bytes));
    VRW_TRY(sync_file(fd));
    return file.close();
}

// True when the regular file `name` in the folder `dir_fd` carries an extended attribute that a new file
// would not get: an ACL beyond its mode bits (`system.posix_acl_access`, whose mask would become plain group
// bits), a `user.` attribute, a capability. Such a file is written in place. An SELinux label alone does not
// count: every file carries one where SELinux runs, and a new file in the same folder gets the folder's, so
// counting it would make every write there an in-place one. Asked on the opened file; a file that cannot be
// opened at all is taken to carry none.
bool has_extended_attributes(int dir_fd, const std::string &name)
{
    constexpr int k_flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | k_flags);
    if (fd < 0) {
        fd = ::openat(dir_fd, name.c_str(), O_WRONLY | k_flags); // a file we may write but not read
    }
    if (fd < 0) {
        return false;
    }
    const Fd file(fd);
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

// The folder that holds `path`, opened as `open_folder` opens it, and the entry's name in it; a path that
// names no entry (empty, or ending in "/", "." or "..") fails with EISDIR.
Result<FolderEntry> open_parent(const fs::path &path)
{
    std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") {
        return os_failure(EISDIR);
    }
    auto folder = open_folder(path.parent_path());
    VRW_TRY(folder);
    return FolderEntry{std::move(*folder), std::move(name)};
}

// True when something other than a folder bears the scratch folder's name in the folder `dir_fd`: a file
// that happens to carry it (committed, say) or a planted link, which is never used, followed or removed.
bool scratch_name_taken(int dir_fd)
{
    struct stat st {};
    return ::fstatat(dir_fd, std::string(k_scratch_folder).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(st.st_mode);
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
        if (S_ISREG(existing.st_mode) &&
            (existing.st_nlink > 1 || has_extended_attributes(parent.folder.get(), name))) {
            return write_in_place(parent.folder.get(), name, bytes);
        }
    }

    // A folder that refuses the scratch folder or the rename, or where something other than a folder bears
    // the scratch folder's name, gets an in-place write where the file itself may be written (checked above),
    // as a plain append would work there.
    const bool may_write_in_place = exists && S_ISREG(existing.st_mode);
    const auto refused = [](std::error_code code) {
        return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
    };

    // Until the rename the new content is readable only by us, whatever the file's own bits are.
    auto temporary =
        create_temporary(parent.folder.get(), exists ? 0600 : static_cast<mode_t>(new_mode), EntryKind::file);
    if (!temporary) {
        release_scratch(parent.folder.get());
        if (may_write_in_place &&
            (refused(temporary.error().os_code()) || scratch_name_taken(parent.folder.get()))) {
            return write_in_place(parent.folder.get(), name, bytes);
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
        return write_in_place(parent.folder.get(), name, bytes);
    }
    return status;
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

Status replace_file_at(const FolderEntry &entry, std::string_view bytes)
{
    return replace_entry(entry, bytes, fs::perms(0644), AtLink::follow);
}

Status check_writable(const FolderEntry &entry)
{
    const int fd = ::openat(entry.folder.get(), entry.name.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(errno);
    }
    const Fd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return os_failure(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return os_failure(EINVAL);
    }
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
    auto temporary = create_temporary(folder_fd, static_cast<mode_t>(mode), EntryKind::file);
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
    auto temporary = create_temporary(parent_fd->get(), 0777, EntryKind::folder);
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
        remove_entry(m_scratch.get(), m_name.c_str());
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
    const int fd =
        ::openat(m_folder.get(), relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(errno);
    }
    m_unflushed.emplace_back(fd);
    return {};
}

Status NewFolder::write_file(const fs::path &relative, std::string_view bytes)
{
    const int fd = ::openat(m_folder.get(), relative.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return os_failure(errno);
    }
    Fd file(fd);
    VRW_TRY(write_all(fd, bytes));
    // The disk starts on it now, so that the flushes in `commit` mostly find the work done and share one
    // journal commit instead of one each.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    m_unflushed.push_back(std::move(file));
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
