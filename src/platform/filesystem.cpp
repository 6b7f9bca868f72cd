#include "platform/filesystem.hpp"

#include "platform/fd.hpp"
#include "platform/unicode.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>

namespace vrw {

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

fs::file_type type_from_mode(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return fs::file_type::regular;
    case S_IFDIR:
        return fs::file_type::directory;
    case S_IFLNK:
        return fs::file_type::symlink;
    case S_IFBLK:
        return fs::file_type::block;
    case S_IFCHR:
        return fs::file_type::character;
    case S_IFIFO:
        return fs::file_type::fifo;
    case S_IFSOCK:
        return fs::file_type::socket;
    default:
        return fs::file_type::unknown;
    }
}

fs::file_type type_from_dirent(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return fs::file_type::regular;
    case DT_DIR:
        return fs::file_type::directory;
    case DT_LNK:
        return fs::file_type::symlink;
    case DT_BLK:
        return fs::file_type::block;
    case DT_CHR:
        return fs::file_type::character;
    case DT_FIFO:
        return fs::file_type::fifo;
    case DT_SOCK:
        return fs::file_type::socket;
    default:
        return fs::file_type::none; // not known: ask lstat
    }
}

bool stat_mode(const fs::path &path, mode_t &mode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    mode = st.st_mode;
    return true;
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
            return fail(Error::from_errno(errno));
        }
        if (!S_ISLNK(st.st_mode)) {
            return path;
        }
        if (hops == k_max_hops) {
            return fail(Error::from_errno(ELOOP));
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

// Removes the temporary files of writers that died before their rename. A live writer holds a lock on its
// file from before anyone can find it by name until it is renamed or removed, so a file whose lock can be
// taken is abandoned. Where the file system has no locks nothing is removed.
void remove_abandoned(const fs::path &scratch)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(scratch.c_str()));
    if (!dir) {
        return;
    }
    const int dir_fd = ::dirfd(dir.get());
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        Fd owner(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(dir_fd, entry->d_name, fd)) {
            ::unlinkat(dir_fd, entry->d_name, 0);
        }
    }
}

std::string unique_name()
{
    static std::uint64_t counter = 0;
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char k_hex[] = "0123456789abcdef";
    std::string name = std::to_string(::getpid()) + "." + std::to_string(++counter) + ".";
    for (std::uint64_t bits = random(), i = 0; i < 12; ++i, bits >>= 4) {
        name += k_hex[bits & 0xF];
    }
    return name;
}

// A new, locked temporary file in `scratch`, created with `mode` (less the umask). Another writer may remove
// the empty folder or, while sweeping, an unlocked file at any moment; both are answered by trying again.
Result<std::pair<fs::path, int>> create_temporary(const fs::path &scratch, mode_t mode)
{
    constexpr int k_attempts = 16;
    int last_error = 0;
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        if (::mkdir(scratch.c_str(), 0777) != 0 && errno != EEXIST) {
            return fail(Error::from_errno(errno));
        }
        if (attempt == 0) {
            remove_abandoned(scratch);
        }
        fs::path temporary = scratch / unique_name();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno != ENOENT && errno != EEXIST) {
                return fail(Error::from_errno(errno));
            }
            last_error = errno;
            continue;
        }
        // A sweeper that got the lock first removes the file; without locks on this file system nobody does.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat by_name {};
        struct stat by_fd {};
        if (!taken && ::stat(temporary.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
            same_file(by_name, by_fd)) {
            return std::pair{std::move(temporary), fd};
        }
        ::close(fd);
        last_error = ENOENT;
    }
    return fail(Error::from_errno(last_error));
}

} // namespace

std::string display_path(const fs::path &path)
{
    return unicode::lossy_utf8(path.native());
}

fs::path relative_to(const fs::path &root, const fs::path &path)
{
    // Most paths are the root's text, one '/' and a relative rest: that rest, without splitting either path
    // into components.
    const std::string &root_text = root.native();
    const std::string &path_text = path.native();
    if (!root_text.empty() && root_text.back() != '/' && path_text.size() > root_text.size() + 1 &&
        path_text.starts_with(root_text) && path_text[root_text.size()] == '/' &&
        path_text[root_text.size() + 1] != '/') {
        return fs::path(path_text.substr(root_text.size() + 1));
    }
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) {
            return path;
        }
    }
    // The remaining components joined as `rest /= component` joins them, as text, so that the result is split
    // into components once rather than once per component.
    std::string rest;
    for (; p != path.end(); ++p) {
        if (!rest.empty() && rest.back() != '/') {
            rest += '/';
        }
        rest += p->native();
    }
    return fs::path(std::move(rest));
}

namespace {

// Reads the rest of the open regular file `fd`, whose status is `st`.
Result<std::string> read_open_file(int fd, const struct stat &st)
{
    const auto read_some = [fd](char *target, std::size_t room) {
        ssize_t n = 0;
        do {
            n = ::read(fd, target, room);
        } while (n < 0 && errno == EINTR);
        return n;
    };
    std::string data;
    if (st.st_size > 0) {
        // A regular file is read straight into a string of its size; once that many bytes have come, no
        // further read is made only to meet the end.
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t length = 0;
        while (length < data.size()) {
            const ssize_t n = read_some(data.data() + length, data.size() - length);
            if (n < 0) {
                return fail(Error::from_errno(errno));
            }
            if (n == 0) {
                break;
            }
            length += static_cast<std::size_t>(n);
        }
        data.resize(length);
        return data;
    }
    // A file that says it is empty (as those under /proc do) is read until the end.
    char buffer[65536];
    for (;;) {
        const ssize_t n = read_some(buffer, sizeof buffer);
        if (n < 0) {
            return fail(Error::from_errno(errno));
        }
        if (n == 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<std::string> checked_text(Result<std::string> data)
{
    if (data && !unicode::is_valid_utf8(*data)) {
        return fail(Error::from_errno(EILSEQ));
    }
    return data;
}

} // namespace

Result<std::string> read_file(const fs::path &path)
{
    // Opened without blocking and checked on the descriptor: a FIFO would block the open or the reads, and a
    // device such as /dev/zero never ends.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return fail(Error::from_errno(errno));
    }
    Fd owner(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(Error::from_errno(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(Error::from_errno(EISDIR));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail("not a regular file");
    }
    return read_open_file(fd, st);
}

Result<std::string> read_text_file(const fs::path &path)
{
    return checked_text(read_file(path));
}

Result<std::optional<std::string>> read_text_file_if_regular(const fs::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        // Nothing there, or no way to look: `is_file` would say no. A regular file that cannot be opened
        // (no read permission) is a failure to read it.
        if (err == ENOENT || err == ENOTDIR || !is_file(path)) {
            return std::nullopt;
        }
        return fail(Error::from_errno(err));
    }
    Fd owner(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(Error::from_errno(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    auto text = checked_text(read_open_file(fd, st));
    if (!text) {
        return fail(std::move(text.error()));
    }
    return std::move(*text);
}

Status write_file(const fs::path &path, std::string_view bytes, fs::perms mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        return fail(Error::from_errno(errno));
    }
    Fd owner(fd);
    if (auto written = write_all(fd, bytes); !written) {
        return written;
    }
    return owner.close();
}

Status replace_file(const fs::path &path, std::string_view bytes, fs::perms new_mode)
{
    auto target = follow_links(path);
    if (!target) {
        return fail(std::move(target.error()));
    }
    struct stat existing {};
    const bool exists = ::stat(target->c_str(), &existing) == 0;
    const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
    const fs::path scratch = folder / k_replace_folder;

    // Until the rename the new content is readable only by us, whatever the file's own bits are.
    auto temporary = create_temporary(scratch, exists ? 0600 : static_cast<mode_t>(new_mode));
    if (!temporary) {
        ::rmdir(scratch.c_str());
        return fail(std::move(temporary.error()));
    }
    const auto &[temporary_path, fd] = *temporary;
    Status status = write_all(fd, bytes);
    if (status && exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        status = fail(Error::from_errno(errno));
    }
    // Flushed before the rename, so that after a power loss the name holds the new content, not an empty
    // file.
    if (status && ::fsync(fd) != 0) {
        status = fail(Error::from_errno(errno));
    }
    if (status && ::rename(temporary_path.c_str(), target->c_str()) != 0) {
        status = fail(Error::from_errno(errno));
    }
    if (!status) {
        ::unlink(temporary_path.c_str());
    }
    ::close(fd); // releases the lock only now that the file is renamed or removed
    // Fails while another writer still uses the folder; the last one out removes it.
    ::rmdir(scratch.c_str());
    return status;
}

Status make_directories(const fs::path &path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        return fail(Error::from_os(ec));
    }
    return {};
}

bool is_dir(const fs::path &path)
{
    mode_t mode = 0;
    return stat_mode(path, mode) && S_ISDIR(mode);
}

bool is_file(const fs::path &path)
{
    mode_t mode = 0;
    return stat_mode(path, mode) && S_ISREG(mode);
}

bool path_exists(const fs::path &path)
{
    mode_t mode = 0;
    return stat_mode(path, mode);
}

std::expected<std::vector<DirEntry>, ListError> list_directory(const fs::path &folder)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::unexpected(ListError{ListError::Stage::open, {}, Error::from_errno(errno)});
    }
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return std::unexpected(ListError{ListError::Stage::next_entry, {}, Error::from_errno(errno)});
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        fs::file_type type = type_from_dirent(entry->d_type);
        if (type == fs::file_type::none) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return std::unexpected(
                    ListError{ListError::Stage::entry_type, std::string(name), Error::from_errno(errno)});
            }
            type = type_from_mode(st.st_mode);
        }
        entries.push_back({std::string(name), type});
    }
    return entries;
}

} // namespace vrw
