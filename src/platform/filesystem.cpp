#include "platform/filesystem.hpp"

#include "platform/fd.hpp"
#include "platform/unicode.hpp"
#include "platform/work_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vrw {

namespace {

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

// Reads the rest of the open regular file `fd`, whose status is `st`, into `data` (replacing what it held).
Status read_open_file_into(int fd, const struct stat &st, std::string &data)
{
    const auto read_some = [fd](char *target, std::size_t room) {
        ssize_t n = 0;
        do {
            n = ::read(fd, target, room);
        } while (n < 0 && errno == EINTR);
        return n;
    };
    data.clear();
    if (st.st_size > 0) {
        // A regular file is read straight into a string of its size; once that many bytes have come, no
        // further read is made only to meet the end. The string is not filled before it is read into.
        Status status;
        data.resize_and_overwrite(static_cast<std::size_t>(st.st_size), [&](char *target, std::size_t size) {
            std::size_t length = 0;
            while (length < size) {
                const ssize_t n = read_some(target + length, size - length);
                if (n < 0) {
                    status = fail(Error::from_errno(errno));
                    return std::size_t{0};
                }
                if (n == 0) {
                    break;
                }
                length += static_cast<std::size_t>(n);
            }
            return length;
        });
        return status;
    }
    // A file that says it is empty (as those under /proc do) is read until the end.
    char buffer[65536];
    for (;;) {
        const ssize_t n = read_some(buffer, sizeof buffer);
        if (n < 0) {
            return fail(Error::from_errno(errno));
        }
        if (n == 0) {
            return {};
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<std::string> read_open_file(int fd, const struct stat &st)
{
    std::string data;
    VRW_TRY(read_open_file_into(fd, st, data));
    return data;
}

Status check_text(std::string_view data)
{
    if (!unicode::is_valid_utf8(data)) {
        return fail(Error::from_errno(EILSEQ));
    }
    return {};
}

Result<std::string> checked_text(Result<std::string> data)
{
    if (data) {
        VRW_TRY(check_text(*data));
    }
    return data;
}

// Opens `path` in the folder `dir_fd` (AT_FDCWD: the current directory) for reading, as a regular file; a
// link at its last name is followed unless `extra_flags` holds O_NOFOLLOW.
Result<Fd> open_regular_file(int dir_fd, const char *path, struct stat &st, int extra_flags = 0,
                             int access_mode = O_RDONLY)
{
    // Opened without blocking and checked on the descriptor: a FIFO would block the open or the reads, and a
    // device such as /dev/zero never ends.
    const int fd = ::openat(dir_fd, path, access_mode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra_flags);
    if (fd < 0) {
        return fail(Error::from_errno(errno));
    }
    Fd owner(fd);
    if (::fstat(fd, &st) != 0) {
        return fail(Error::from_errno(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(Error::from_errno(EISDIR));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail("not a regular file");
    }
    return owner;
}

// `read_file` of `path` taken from the folder `dir_fd` (AT_FDCWD: the current directory).
Result<std::string> read_file_from(int dir_fd, const char *path)
{
    struct stat st {};
    auto file = open_regular_file(dir_fd, path, st);
    VRW_TRY(file);
    return read_open_file(file->get(), st);
}

} // namespace

Result<std::string> read_file(const fs::path &path)
{
    return read_file_from(AT_FDCWD, path.c_str());
}

Result<std::string> read_text_file(const fs::path &path)
{
    return checked_text(read_file(path));
}

Result<std::string> read_text_file_within(const WorkTree &tree, const fs::path &path)
{
    auto opened = tree.open_file(path);
    VRW_TRY(opened);
    return read_open_text_file(opened->file);
}

Result<Fd> open_regular_file_in(const Fd &folder, const std::string &name, Access access)
{
    struct stat st {};
    return open_regular_file(folder.get(), name.c_str(), st, O_NOFOLLOW,
                             access == Access::read_write ? O_RDWR : O_RDONLY);
}

Result<std::string> read_open_text_file(const Fd &file)
{
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        return fail(Error::from_errno(errno));
    }
    return checked_text(read_open_file(file.get(), st));
}

Result<Fd> open_directory(const fs::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return fail(Error::from_errno(errno));
    }
    return Fd(fd);
}

Result<Fd> open_real_folder(const fs::path &path)
{
    return open_at(AT_FDCWD, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

Result<std::string> read_file_at(const Fd &folder, const std::string &relative)
{
    return read_file_from(folder.get(), relative.c_str());
}

Result<std::string> read_text_file_at(const Fd &folder, const std::string &relative)
{
    return checked_text(read_file_at(folder, relative));
}

Status read_text_file_at(const Fd &folder, const std::string &relative, std::string &text)
{
    struct stat st {};
    auto file = open_regular_file(folder.get(), relative.c_str(), st);
    VRW_TRY(file);
    VRW_TRY(read_open_file_into(file->get(), st, text));
    return check_text(text);
}

Result<std::optional<std::string>> read_text_file_if_regular_at(const Fd &folder, const std::string &relative)
{
    const int dir_fd = folder.get();
    const char *path = relative.c_str();
    const int fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        // Nothing there, or no way to look: `is_file` would say no. A regular file that cannot be opened
        // (no read permission) is a failure to read it.
        struct stat st {};
        if (err == ENOENT || err == ENOTDIR || ::fstatat(dir_fd, path, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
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
    VRW_TRY(text);
    return std::move(*text);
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

namespace {

// The type of the entry named `name` in the folder `dir_fd`: the one its folder entry gives (`d_type`), or
// when that is not known, the one lstat gives.
std::expected<fs::file_type, ListError> entry_type(int dir_fd, const char *name, unsigned char d_type)
{
    const fs::file_type type = type_from_dirent(d_type);
    if (type != fs::file_type::none) {
        return type;
    }
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(ListError{ListError::Stage::entry_type, name, Error::from_errno(errno)});
    }
    return type_from_mode(st.st_mode);
}

bool is_dot_or_dot_dot(std::string_view name)
{
    return name == "." || name == "..";
}

} // namespace

std::expected<std::vector<DirEntry>, ListError> list_directory(const fs::path &folder)
{
    auto opened = open_directory(folder);
    if (!opened) {
        return std::unexpected(ListError{ListError::Stage::open, {}, std::move(opened.error())});
    }
    return list_open_directory(*opened);
}

Result<Fd> open_directory_at(const Fd &folder, const std::string &relative)
{
    const int fd = ::openat(folder.get(), relative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return fail(Error::from_errno(errno));
    }
    return Fd(fd);
}

std::uint64_t directory_size_hint(const Fd &folder)
{
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0 || st.st_size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, ListError> visit_open_directory(const Fd &folder, const DirEntryVisitor &visit)
{
    // The entries are read straight from the descriptor: a directory stream (fdopendir) would first take
    // the descriptor's flags and status, two calls more for every folder listed.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t length = ::getdents64(folder.get(), buffer, sizeof buffer);
        if (length < 0) {
            return std::unexpected(ListError{ListError::Stage::next_entry, {}, Error::from_errno(errno)});
        }
        if (length == 0) {
            return {};
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (is_dot_or_dot_dot(name)) {
                continue;
            }
            auto type = entry_type(folder.get(), entry->d_name, entry->d_type);
            if (!type) {
                return std::unexpected(std::move(type.error()));
            }
            visit(name, *type);
        }
    }
}

std::expected<std::vector<DirEntry>, ListError> list_open_directory(const Fd &folder)
{
    std::vector<DirEntry> entries;
    auto visited = visit_open_directory(folder, [&entries](std::string_view name, fs::file_type type) {
        entries.push_back(DirEntry{std::string(name), type});
    });
    if (!visited) {
        return std::unexpected(std::move(visited.error()));
    }
    return entries;
}

} // namespace vrw
