#include "platform/scratch_folder.hpp"

#include "platform/filesystem.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace vrw {

namespace {

// True when the open file `fd` still bears the name `name` in the folder `dir_fd`.
bool still_named(int dir_fd, const char *name, int fd)
{
    struct stat by_name {};
    struct stat by_fd {};
    return ::fstatat(dir_fd, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &by_fd) == 0 &&
           by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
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
    if (const auto folder = open_at(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) {
        // A listing that fails part way leaves the rest, and the folder, to a later sweep.
        (void)visit_open_directory(*folder, [&folder, depth](std::string_view entry, fs::file_type) {
            remove_entry(folder->get(), entry.data(), depth + 1); // the visitor's names end with a NUL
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
        const auto entry = open_at(scratch_fd, name.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (entry && ::flock(entry->get(), LOCK_EX | LOCK_NB) == 0 &&
            still_named(scratch_fd, name.data(), entry->get())) {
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
    return open_at(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

// The new entry `name` of the folder `scratch_fd`, made exclusively as `kind` with `mode`: a file opened for
// writing, a folder for reading.
Result<Fd> make_entry(int scratch_fd, const std::string &name, mode_t mode, EntryKind kind)
{
    if (kind == EntryKind::file) {
        return open_at(scratch_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    }
    if (::mkdirat(scratch_fd, name.c_str(), mode) != 0) {
        return os_failure(errno);
    }
    return open_at(scratch_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

} // namespace

Result<ScratchEntry> create_scratch_entry(int parent_fd, mode_t mode, EntryKind kind)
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
        auto entry = make_entry(scratch->get(), name, mode, kind);
        if (!entry) {
            const int err = entry.error().os_code().value();
            if (err != ENOENT && err != EEXIST) {
                return fail(std::move(entry.error()));
            }
            last_error = err;
            continue;
        }
        // A sweeper that got the lock first removes the entry; without locks on this file system nobody does.
        const bool taken = ::flock(entry->get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && still_named(scratch->get(), name.c_str(), entry->get())) {
            return ScratchEntry{std::move(*scratch), std::move(*entry), std::move(name)};
        }
        last_error = ENOENT;
    }
    return os_failure(last_error);
}

void remove_scratch_entry(int scratch_fd, const char *name)
{
    remove_entry(scratch_fd, name);
}

void release_scratch(int parent_fd)
{
    ::unlinkat(parent_fd, std::string(k_scratch_folder).c_str(), AT_REMOVEDIR);
}

bool scratch_name_taken(int dir_fd)
{
    struct stat st {};
    return ::fstatat(dir_fd, std::string(k_scratch_folder).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(st.st_mode);
}

} // namespace vrw
